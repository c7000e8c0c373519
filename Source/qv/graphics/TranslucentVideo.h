#pragma once
// A video object for scripts whose transparency comes from a second video of
// the same size: that video's luma becomes the alpha (16 and below
// transparent, 235 and above opaque). Otherwise as COpaqueVideo; pictures of
// two videos of different sizes are not shown.
#include <cstdint>

#include "qv/graphics/VideoLegacyDecoder.h"

namespace qv::graphics {

class CTranslucentVideo
{
public:
    CTranslucentVideo() : m_Video(2) {}

    bool LoadFromFile(const char* colourFile, const char* alphaFile)
    {
        return colourFile && alphaFile && m_Video.Load({colourFile, alphaFile});
    }
    void Release() { m_Video.Release(); }
    void Update() { m_Video.Update(); }
    void Draw(CRenderer& renderer, float x, float y) { Draw(renderer, x, y, -1, -1); }
    void Draw(CRenderer& renderer, float x, float y, float width, float height)
    {
        m_Video.Draw(renderer, x, y, width, height);
    }
    const CTexture& GetTexture() const { return m_Video.GetTexture(); }
    int GetWidth() const { return m_Video.GetWidth(); }
    int GetHeight() const { return m_Video.GetHeight(); }
    uint32_t GetTime() const { return m_Video.GetTime(); }
    uint32_t GetDuration() const { return m_Video.GetDuration(); }
    void Pause() { m_Video.Pause(); }
    void Resume() { m_Video.Resume(); }
    void MoveToTime(uint32_t ms) { m_Video.MoveToTime(ms); }
    void CycleAfterEnd(bool cycle) { m_Video.CycleAfterEnd(cycle); }
    bool AttachSound(const char* name) { return m_Video.AttachSound(name); }

    const CLegacyVideoPlayback& GetPlayback() const { return m_Video; }

private:
    CLegacyVideoPlayback m_Video;
};

} // namespace qv::graphics
