#pragma once
// A Theora video from the game pack played into a texture that scripts draw.
// The clip reads the file mapped by the game pack; its Vorbis sound goes to a
// push stream of the audio backend whose playing position is the clip's clock;
// the worker converts each picture to 32-bit pixels, and each due frame's
// pixels become the surface's CPU copy and are uploaded (with an alpha file,
// the colour picture is converted here over the alpha already there).
//
// Three ways to load: one file (opaque); one file whose picture holds the
// colour in its top half and the alpha (as luma) in its bottom half
// (LoadFromFileAlpha, "stacked"); or a colour file and an alpha file of the
// same size whose luma is the alpha.
#include <cstdint>

#include "qv/core/Timer.h"
#include "qv/graphics/Texture.h"

class TheoraDecodedFrame;
class TheoraPlaybackManager;
class TheoraVideoClip;

namespace qv::graphics {

class CRenderer;
class CSurface;

class CVideoPlayer
{
public:
    /// A player whose clock is a new timer in `group`; makes the shared
    /// playback manager (one worker) on first use. It becomes the current player.
    explicit CVideoPlayer(qv::core::CGroupTimer* group);
    ~CVideoPlayer();
    CVideoPlayer(const CVideoPlayer&) = delete;
    CVideoPlayer& operator=(const CVideoPlayer&) = delete;

    /// Closes the clips and drops the surface.
    void Release();
    /// False (logged, player left empty) for a file the pack lacks or a broken stream.
    bool LoadFromFile(const char* file);
    bool LoadFromFile(const char* file, const char* alphaFile);
    bool LoadFromFileAlpha(const char* file);

    /// Once per frame: advances this player's clips by its timer's frame delta
    /// and uploads the frame that is due.
    void Update();
    void Draw(CRenderer& renderer, float x, float y);
    void Draw(CRenderer& renderer, float x, float y, float width, float height);

    /// The clip's width and height (the height halved in stacked mode); 0 without clip.
    int GetWidth() const;
    int GetHeight() const;
    /// Milliseconds; 0 without clip.
    float GetTime() const;
    float GetDuration() const;
    /// Whether the pixel's alpha is 0; false for an opaque video or outside the picture.
    bool IsTransparent(int x, int y) const;

    const CTexture& GetTexture() const { return m_Texture; }
    CSurface* GetSurface() const { return m_Surface; }
    TheoraVideoClip* GetClip() const { return m_Clip; }
    TheoraVideoClip* GetAlphaClip() const { return m_AlphaClip; }

    /// Freeze or unfreeze the current player's clock (and so its sound); the
    /// application calls them when it is deactivated and activated.
    static void PauseSound();
    static void ResumeSound();
    /// Video sound volume 0..100 (0 at start: videos are silent until set).
    static void SetVideoVolume(float volume);
    static float GetVideoVolume();
    static CVideoPlayer* GetCurrentPlayer();

private:
    bool LoadColourClip(const char* file, bool stacked, bool alphaFile);
    TheoraVideoClip* OpenClip(const char* file, int mode);
    void ConvertFrame(const TheoraDecodedFrame& frame);
    void ConvertAlpha(const unsigned char* bgrx, int frameWidth, int frameHeight);

    qv::core::TimerPtr m_Timer;
    TheoraPlaybackManager* m_Manager;
    CSurface* m_Surface = nullptr;
    CTexture m_Texture;
    TheoraVideoClip* m_Clip = nullptr;
    bool m_StackedAlpha = false;
    TheoraVideoClip* m_AlphaClip = nullptr;
};

} // namespace qv::graphics
