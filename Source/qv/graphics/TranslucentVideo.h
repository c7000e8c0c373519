#pragma once
// A video object for scripts whose transparency comes from a second video of
// the same size: that video's luma becomes the alpha (16 and below
// transparent, 235 and above opaque). Otherwise as COpaqueVideo; pictures of
// two videos of different sizes are not shown.
#include "qv/graphics/VideoLegacyDecoder.h"

namespace qv::graphics {

class CTranslucentVideo : public CLegacyVideoObject
{
public:
    CTranslucentVideo() : CLegacyVideoObject(2) {}

    bool LoadFromFile(const char* colourFile, const char* alphaFile)
    {
        return colourFile && alphaFile && m_Video.Load({colourFile, alphaFile});
    }
};

} // namespace qv::graphics
