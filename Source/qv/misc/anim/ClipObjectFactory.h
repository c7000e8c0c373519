#pragma once
// Makes the clip object of a record type (image, particle, clip view, text);
// null for paths (the clip keeps those itself) and unknown types.
#include "qv/misc/anim/ClipObject.h"

namespace qv {
namespace misc {
namespace anim {

CClipObject* CreateClipObject(int type);

} // namespace anim
} // namespace misc
} // namespace qv
