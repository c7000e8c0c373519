#pragma once
// The registration pass of qv.graphics (BindGraphics, declared with the other
// passes in qv/lua/bind_passes.h) and its pieces, each in a file of its own;
// BindGraphics calls them in the order the namespace is published in.
namespace qvbind {
namespace i {
class Namespace;
}
} // namespace qvbind

namespace qv {
namespace graphics {
class CRenderer;
}
namespace lua {

/// A member function that does not change what the object is for scripts
/// (drawing with a renderer, filling a texture's pixel copy) offered on
/// read-only objects as well: ConstCall<&C::F>::Call takes the object as const.
template <auto F>
struct ConstCall;
template <class T, class R, class... A, R (T::*F)(A...)>
struct ConstCall<F>
{
    static R Call(const T& object, A... args) { return (const_cast<T&>(object).*F)(args...); }
};

/// The renderer of a drawing call (`method`: "Class.Method"); null, after a
/// report, for nil: the call then draws nothing.
graphics::CRenderer* Drawing(graphics::CRenderer* renderer, const char* method);

/// BlendNormal and BlendAdditive, the value class Color and the font class CFont.
void DeclareColorsAndFonts(qvbind::i::Namespace* graphics);
/// The renderer class CRenderer.
void DeclareRenderer(qvbind::i::Namespace* graphics);
/// The list class CRenderer.ResolutionsT with its iterator classes, then Resolution.
void DeclareResolutions(qvbind::i::Namespace* graphics);
/// CSurface, UVRect and CTexture.
void DeclareTextures(qvbind::i::Namespace* graphics);
/// The particle system class CParticleSystem.
void DeclareParticleSystem(qvbind::i::Namespace* graphics);
/// The image class CImage.
void DeclareImage(qvbind::i::Namespace* graphics);
/// CVideoPlayer, COpaqueVideo and CTranslucentVideo.
void DeclareVideos(qvbind::i::Namespace* graphics);

} // namespace lua
} // namespace qv
