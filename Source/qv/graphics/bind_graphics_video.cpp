// The video objects for scripts: CVideoPlayer (clips decoded by the shared
// playback manager's worker, sound through the audio backend), COpaqueVideo
// and CTranslucentVideo (decoded on the main thread as the game time passes).
//
// A player a script drops may be collected while its clip is being decoded:
// its destructor takes the clips off the manager's list under the manager's
// lock and waits for the worker that may still hold one before the surface
// goes. The texture a decoder hands out refers into the video object, so it
// keeps that object alive while a script holds it (an image showing it
// keeps the texture, and so the video). Drawing with nil for the renderer is
// reported and draws nothing.
#include "qv/graphics/bind_graphics.h"

#include "qv/core/Timer.h"
#include "qv/graphics/OpaqueVideo.h"
#include "qv/graphics/Renderer.h"
#include "qv/graphics/Texture.h"
#include "qv/graphics/TranslucentVideo.h"
#include "qv/graphics/VideoPlayer.h"
#include "qv/lua/qvbind/Bind.h"
#include "qv/lua/qvbind/Sequences.h"

namespace qv {
namespace lua {

using namespace qvbind;

namespace {

using graphics::COpaqueVideo;
using graphics::CRenderer;
using graphics::CTexture;
using graphics::CTranslucentVideo;
using graphics::CVideoPlayer;

template <class V>
struct DrawName;
template <>
struct DrawName<CVideoPlayer>
{
    static constexpr const char* Value = "CVideoPlayer.Draw";
};
template <>
struct DrawName<COpaqueVideo>
{
    static constexpr const char* Value = "COpaqueVideo.Draw";
};
template <>
struct DrawName<CTranslucentVideo>
{
    static constexpr const char* Value = "CTranslucentVideo.Draw";
};

template <class V>
void DrawAt(V& video, CRenderer* renderer, float x, float y)
{
    if (Drawing(renderer, DrawName<V>::Value))
        video.Draw(*renderer, x, y);
}
template <class V>
void DrawIn(V& video, CRenderer* renderer, float x, float y, float width, float height)
{
    if (Drawing(renderer, DrawName<V>::Value))
        video.Draw(*renderer, x, y, width, height);
}
// The player draws on a read-only object as well: drawing changes the screen, not the player.
void PlayerDrawAt(const CVideoPlayer& v, CRenderer* r, float x, float y) { DrawAt(const_cast<CVideoPlayer&>(v), r, x, y); }
void PlayerDrawIn(const CVideoPlayer& v, CRenderer* r, float x, float y, float w, float h)
{
    DrawIn(const_cast<CVideoPlayer&>(v), r, x, y, w, h);
}

/// The decoder's own texture; the result keeps the decoder's Lua object alive.
template <class V>
CTexture& GetTexture(V& video)
{
    return const_cast<CTexture&>(video.GetTexture());
}
template <class V>
unsigned int GetWidth(const V& video)
{
    return static_cast<unsigned int>(video.GetWidth());
}
template <class V>
unsigned int GetHeight(const V& video)
{
    return static_cast<unsigned int>(video.GetHeight());
}

typedef bool (CVideoPlayer::*OneFile)(const char*);
typedef bool (CVideoPlayer::*TwoFiles)(const char*, const char*);

/// The rows the two decoders share, from AttachSound to CycleAfterEnd.
template <class V>
void AddDecoderRows(i::CCl<V>* c)
{
    c->Method("AttachSound", &V::AttachSound);
    i::AddContainerMethod(c, "GetTexture", &GetTexture<V>);
    c->Method("GetWidth", &GetWidth<V>);
    c->Method("GetHeight", &GetHeight<V>);
    c->Method("Draw", &DrawAt<V>);
    c->Method("Draw", &DrawIn<V>);
    c->Method("Update", &V::Update);
    c->Method("GetDuration", &V::GetDuration);
    c->Method("GetTime", &V::GetTime);
    c->Method("Pause", &V::Pause);
    c->Method("Resume", &V::Resume);
    c->Method("MoveToTime", &V::MoveToTime);
    c->Method("CycleAfterEnd", &V::CycleAfterEnd);
}

} // namespace

void DeclareVideos(i::Namespace* graphics)
{
    i::CCl<CVideoPlayer>* player = Class<CVideoPlayer>("CVideoPlayer");
    player->Constructor<core::CGroupTimer*>();
    player->Method("LoadFromFile", static_cast<OneFile>(&CVideoPlayer::LoadFromFile));
    player->Method("LoadFromFile", static_cast<TwoFiles>(&CVideoPlayer::LoadFromFile));
    player->Method("LoadFromFileAlpha", &CVideoPlayer::LoadFromFileAlpha);
    player->Method("IsTransparent", &CVideoPlayer::IsTransparent);
    player->Method("GetWidth", &CVideoPlayer::GetWidth);
    player->Method("GetHeight", &CVideoPlayer::GetHeight);
    player->Method("Draw", &PlayerDrawAt);
    player->Method("Draw", &PlayerDrawIn);
    player->Method("Update", &CVideoPlayer::Update);
    player->Method("GetDuration", &CVideoPlayer::GetDuration);
    player->Method("GetTime", &CVideoPlayer::GetTime);
    AddClass(graphics, player);

    i::CCl<COpaqueVideo>* opaque = Class<COpaqueVideo>("COpaqueVideo");
    opaque->Constructor<>();
    opaque->Method("Release", &COpaqueVideo::Release);
    opaque->Method("LoadFromFile", &COpaqueVideo::LoadFromFile);
    AddDecoderRows(opaque);
    AddClass(graphics, opaque);

    i::CCl<CTranslucentVideo>* translucent = Class<CTranslucentVideo>("CTranslucentVideo");
    translucent->Constructor<>();
    translucent->Method("LoadFromFile", &CTranslucentVideo::LoadFromFile);
    AddDecoderRows(translucent);
    translucent->Method("Release", &CTranslucentVideo::Release);
    AddClass(graphics, translucent);
}

} // namespace lua
} // namespace qv
