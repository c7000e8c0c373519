#pragma once
// A video object for scripts: one Theora file from the game pack, decoded on
// the main thread as the game time passes, drawn from a texture. A declared
// sound may play alongside; the file's own sound stream is not played.
#include "qv/graphics/VideoLegacyDecoder.h"

namespace qv::graphics {

class COpaqueVideo : public CLegacyVideoObject
{
public:
    COpaqueVideo() : CLegacyVideoObject(1) {}

    /// False (object left empty) for a missing or empty file or one without a
    /// decodable Theora stream.
    bool LoadFromFile(const char* file) { return file && m_Video.Load({file}); }
};

} // namespace qv::graphics
