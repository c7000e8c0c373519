#include "qv/misc/anim/ClipObjectFactory.h"

#include "qv/misc/anim/ClipViewObject.h"
#include "qv/misc/anim/ImageObject.h"

namespace qv {
namespace misc {
namespace anim {

CClipObject* CreateClipObject(int type)
{
    switch (type)
    {
    case CClipsLoader::TypeImage:
        return new CImageObject("");
    case CClipsLoader::TypeClip:
        return new CClipViewObject();
    // Hook until the particle systems and text rendering land: particle (3)
    // and text (5) records make no object yet.
    default:
        return nullptr;
    }
}

} // namespace anim
} // namespace misc
} // namespace qv
