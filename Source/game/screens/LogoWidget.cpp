#include "game/screens/LogoWidget.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "qv/core/TimeManager.h"
#include "qv/diag/Log.h"
#include "qv/graphics/Renderer.h"
#include "qv/graphics/Surface.h"
#include "qv/graphics/TextureManager.h"
#include "qv/misc/imagelib/ImageLib.h"

namespace kd {

const char* const CBranch::Pictures[5] = {"branch/logo1.jpg", "branch/logo2.jpg", "branch/logo3.jpg",
                                          "branch/logo4.jpg", "branch/logo5.jpg"};

namespace {
constexpr float kScreenWidth = 1024.0f;
constexpr float kScreenHeight = 768.0f;

/// The first picture, decoded before any widget wanted it.
struct PreparedPicture
{
    std::string Path;
    qv::misc::imagelib::ImageBuffer Pixels;
    /// What decoding logged, written when the pixels are taken.
    std::vector<qv::diag::CLog::Line> Lines;
};
std::unique_ptr<PreparedPicture> g_Prepared;

/// The prepared pixels of the picture at path, handed over into out.
bool TakePrepared(const std::string& path, qv::misc::imagelib::ImageBuffer& out)
{
    if (!g_Prepared || g_Prepared->Path != path)
        return false;
    out.Reset();
    std::swap(out.width, g_Prepared->Pixels.width);
    std::swap(out.height, g_Prepared->Pixels.height);
    std::swap(out.pixels, g_Prepared->Pixels.pixels);
    qv::diag::CLog::Instance().Replay(g_Prepared->Lines);
    g_Prepared.reset();
    return true;
}
} // namespace

void CBranch::PrepareFirstPicture()
{
    auto prepared = std::make_unique<PreparedPicture>();
    prepared->Path = Pictures[0];
    qv::diag::CLog& log = qv::diag::CLog::Instance();
    log.BeginDeferring();
    const bool read = qv::misc::imagelib::LoadImage(prepared->Path.c_str(), prepared->Pixels);
    prepared->Lines = log.EndDeferring();
    // A picture that cannot be read now is read again in its turn, which
    // reports it there; what failed here is forgotten.
    if (read)
        g_Prepared = std::move(prepared);
    else
        g_Prepared.reset();
}

void CBranch::DropPreparedPicture() { g_Prepared.reset(); }

CBranch::CBranch()
    : CWidget(qv::StringA88("branch"), 0, BroadcastOnMouseDown), m_PictureColor(0, 255, 255, 255)
{
    m_PictureWidget = new qv::gui::CImageWidget(qv::graphics::CImage(), qv::StringA88("branch_picture"), 0, 0);
    m_PictureWidget->SetStretchType(qv::gui::CImageWidget::StretchMaximum);
    AddWidget(m_PictureWidget);
    for (const char* path : Pictures)
        AddPicture(path);
    ShowFront();
}

CBranch::~CBranch()
{
    // The picture widget may outlive this widget's textures.
    while (!m_Pictures.empty())
        DropFront();
    m_PictureWidget->SetImage(qv::graphics::CImage());
}

void CBranch::DropFront()
{
    Picture& p = m_Pictures.front();
    // The picture widget points at this texture: it lets go first.
    m_PictureWidget->SetImage(qv::graphics::CImage());
    qv::graphics::CSurface* surface = p.Texture.GetSurface();
    p.Texture = qv::graphics::CTexture();
    // The surface was made for this picture alone and nothing draws it again:
    // its texture memory goes now, not when the game ends.
    if (surface && surface->GetRefCount() == 0)
        surface->ReleaseTexture();
    m_Pictures.pop_front();
}

void CBranch::AddPicture(const char* path)
{
    namespace img = qv::misc::imagelib;
    uint32_t width = 0, height = 0;
    if (!img::GetImageSize(path, &width, &height) || width < 3 || height < 3 || width > 65535 || height > 65535)
        return;
    // Only the header is read here: a picture is decoded when its turn comes,
    // so the first logo is not kept waiting for the other four.
    m_Pictures.push_back(Picture{path, TotalTimeMs, FadeTimeMs, qv::graphics::CTexture(), width, height});
}

bool CBranch::Decode(Picture& p)
{
    namespace img = qv::misc::imagelib;
    if (p.Texture.GetWidth() > 2)
        return true;
    img::ImageBuffer pixels;
    const auto fits = [&p, &pixels] { return pixels.width == p.Width && pixels.height == p.Height; };
    // Pixels decoded ahead that no longer match the header give way to the file.
    const bool read = (TakePrepared(p.Path, pixels) && fits()) || (img::LoadImage(p.Path.c_str(), pixels) && fits());
    if (!read)
    {
        qv::diag::CLog::Instance().Write("kd", qv::diag::LogWarning, "branding: cannot read %s", p.Path.c_str());
        return false;
    }
    qv::graphics::CSurface* surface = qv::core::CTextureManager::Instance().CreateSurface(
        static_cast<uint16_t>(p.Width), static_cast<uint16_t>(p.Height));
    if (!surface || !surface->UploadBits(pixels.pixels))
    {
        qv::diag::CLog::Instance().Write("kd", qv::diag::LogWarning, "branding: no surface for %s", p.Path.c_str());
        return false;
    }
    p.Texture = qv::graphics::CTexture(surface);
    return p.Texture.GetWidth() > 2;
}

void CBranch::ShowFront()
{
    while (!m_Pictures.empty())
    {
        m_PictureColor = qv::graphics::Color(0, 255, 255, 255);
        if (Decode(m_Pictures.front()))
            break;
        DropFront();
    }
    m_PictureWidget->SetColor(m_PictureColor);
    if (m_Pictures.empty())
    {
        m_PictureWidget->SetImage(qv::graphics::CImage());
        return;
    }
    PlacePicture();
    const Picture& p = m_Pictures.front();
    m_RemainingMs = p.TotalMs;
    qv::diag::CLog::Instance().Write("kd", qv::diag::LogInfo, "branding: showing %s", p.Path.c_str());
}

void CBranch::PlacePicture()
{
    if (m_Pictures.empty())
        return;
    const Picture& p = m_Pictures.front();
    const float w = p.Texture.GetWidth(), h = p.Texture.GetHeight();
    m_PictureWidget->SetOffset((kScreenWidth - w) * 0.5f, (kScreenHeight - h) * 0.5f);
    m_PictureWidget->SetSize(w, h);
    m_PictureWidget->SetImage(qv::graphics::CImage(&p.Texture));
}

void CBranch::Finish()
{
    m_PictureColor = qv::graphics::Color(0, 0, 0, 0);
    m_PictureWidget->SetImage(qv::graphics::CImage());
    m_PictureWidget->SetColor(m_PictureColor);
    if (!m_Finished)
        qv::diag::CLog::Instance().Write("kd", qv::diag::LogInfo, "branding: finished");
    m_Finished = true;
}

std::string CBranch::GetCurrentPicture() const
{
    return m_Finished || m_Pictures.empty() ? std::string() : m_Pictures.front().Path;
}

void CBranch::DoUpdate()
{
    CWidget::DoUpdate();
    if (m_Finished)
        return;
    if (m_Pictures.empty())
    {
        Finish();
        return;
    }
    m_RemainingMs -= qv::core::CTimeManager::Instance().GetFrameDelta();
    if (m_RemainingMs <= 0)
    {
        DropFront();
        ShowFront();
        return;
    }
    const Picture& p = m_Pictures.front();
    const int elapsed = p.TotalMs - m_RemainingMs;
    float alpha = 255.0f;
    if (p.FadeMs > 0 && elapsed < p.FadeMs)
        alpha = elapsed * 255.0f / p.FadeMs;
    else if (p.FadeMs > 0 && elapsed > p.TotalMs - p.FadeMs)
        alpha = 255.0f - (p.FadeMs - m_RemainingMs) * 255.0f / p.FadeMs;
    alpha = std::max(0.0f, std::min(255.0f, alpha));
    m_PictureColor = qv::graphics::Color(static_cast<int16_t>(alpha), 255, 255, 255);
    m_PictureWidget->SetColor(m_PictureColor);
}

bool CBranch::OnMouseDown(const qv::misc::Vector<int>& point, MouseButtons button, int keyboardState, bool broadcast)
{
    if (ChildrenOnMouseDown(point, button, keyboardState, broadcast))
        return true;
    // The window tree hands one press over twice: in the normal pass, where
    // the widget covering the screen is hit, and then in the broadcast pass
    // its mask asks for. The press moves on once, in the first pass that
    // brings it.
    if (broadcast && m_PressTaken)
    {
        m_PressTaken = false;
        return true;
    }
    m_PressTaken = !broadcast;
    if (m_Pictures.empty())
        Finish();
    else
    {
        DropFront();
        ShowFront();
    }
    return true;
}

void CBranch::DoDraw(qv::graphics::CRenderer* renderer)
{
    if (m_Finished || !renderer)
        return;
    // The loading window is transparent; the pictures are drawn opaque (the
    // picture widget's own colour is the fade).
    renderer->SetColor(qv::graphics::Color(255, 255, 255, 255));
    CWidget::DoDraw(renderer);
}

void CBranch::SetParentWidget(qv::gui::CBaseWidget* parent)
{
    CWidget::SetParentWidget(parent);
    if (parent)
    {
        SetOffset(0.0f, 0.0f);
        SetSize(parent->GetSize().X, parent->GetSize().Y);
        // The picture stays centred on the screen whatever the resize did to it.
        if (!m_Finished)
            PlacePicture();
    }
}

} // namespace kd
