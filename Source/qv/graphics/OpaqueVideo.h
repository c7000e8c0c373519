#pragma once
// A video object for scripts: one Theora file from the game pack, decoded on
// the main thread as the game time passes, drawn from a texture. A declared
// sound may play alongside; the file's own sound stream is not played.
#include <cstdint>

#include "qv/graphics/VideoLegacyDecoder.h"

namespace qv::graphics {

class COpaqueVideo
{
public:
    COpaqueVideo() : m_Video(1) {}

    /// False (object left empty) for a missing or empty file or one without a
    /// decodable Theora stream.
    bool LoadFromFile(const char* file) { return file && m_Video.Load({file}); }
    void Release() { m_Video.Release(); }
    /// Once per frame: the clock moves by the time manager's frame delta.
    void Update() { m_Video.Update(); }
    void Draw(CRenderer& renderer, float x, float y) { Draw(renderer, x, y, -1, -1); }
    /// A width or height below 0 is the surface's.
    void Draw(CRenderer& renderer, float x, float y, float width, float height)
    {
        m_Video.Draw(renderer, x, y, width, height);
    }
    const CTexture& GetTexture() const { return m_Video.GetTexture(); }
    int GetWidth() const { return m_Video.GetWidth(); }
    int GetHeight() const { return m_Video.GetHeight(); }
    /// Milliseconds.
    uint32_t GetTime() const { return m_Video.GetTime(); }
    uint32_t GetDuration() const { return m_Video.GetDuration(); }
    /// Pauses nest; the attached sound pauses with the first and resumes with the last.
    void Pause() { m_Video.Pause(); }
    void Resume() { m_Video.Resume(); }
    /// Nothing beyond the duration; 0 rewinds to the first picture.
    void MoveToTime(uint32_t ms) { m_Video.MoveToTime(ms); }
    void CycleAfterEnd(bool cycle) { m_Video.CycleAfterEnd(cycle); }
    /// Plays the declared sound with the video; false when not loaded or not declared.
    bool AttachSound(const char* name) { return m_Video.AttachSound(name); }

    const CLegacyVideoPlayback& GetPlayback() const { return m_Video; }

private:
    CLegacyVideoPlayback m_Video;
};

} // namespace qv::graphics
