#include "qv/graphics/Color.h"

#include "qv/misc/StringUtils.h"

namespace qv {
namespace graphics {

const char* ColorToString(const Color& c)
{
    // Stored files keep the signed form: opaque white is "-1".
    return misc::IntToString(static_cast<int32_t>(c.ToARGB()));
}

} // namespace graphics
} // namespace qv
