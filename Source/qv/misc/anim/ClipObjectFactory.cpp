/*
 * Turns a record's type number into a newly allocated clip object of the matching class; the
 * caller owns it, must check for null, and has to call Load before it has a description or
 * keypoints.
 */
#include "qv/misc/anim/ClipObjectFactory.h"

#include "qv/misc/anim/ClipViewObject.h"
#include "qv/misc/anim/ImageObject.h"
#include "qv/misc/anim/ParticleObject.h"
#include "qv/misc/anim/TextObject.h"

namespace qv {
namespace misc {
namespace anim {

CClipObject* CreateClipObject(int type)
{
    switch (type)
    {
    case CClipsLoader::TypeImage:
        return new CImageObject("");
    case CClipsLoader::TypeParticle:
        return new CParticleObject("");
    case CClipsLoader::TypeClip:
        return new CClipViewObject();
    case CClipsLoader::TypeText:
        return new CTextObject();
    default:
        return nullptr;
    }
}

} // namespace anim
} // namespace misc
} // namespace qv
