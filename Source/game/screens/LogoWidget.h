#pragma once
// The start-up pictures ("branch/logo1.jpg" ... "branch/logo5.jpg"): each that
// exists and is larger than 2 x 2 pixels is shown in turn, centred on the
// 1024 x 768 virtual screen, for 4000 ms, fading in over the first 1000 ms and
// out over the last 1000 ms. A mouse press skips to the next picture (one
// picture a press, though the press reaches the widget in two passes). Once
// none is left the widget reports itself finished.
#include <list>
#include <string>

#include "qv/graphics/Color.h"
#include "qv/graphics/Texture.h"
#include "qv/gui/ImageWidget.h"
#include "qv/gui/Widget.h"

namespace kd {

class CBranch : public qv::gui::CWidget
{
public:
    /// The pictures, in showing order.
    static const char* const Pictures[5];
    /// Milliseconds each picture is shown, and of each fade.
    static constexpr int TotalTimeMs = 4000;
    static constexpr int FadeTimeMs = 1000;

    /// Queues the pictures that can be read and shows the first.
    CBranch();
    /// The same; scripts construct the widget with a text it does not use.
    explicit CBranch(const std::wstring&) : CBranch() {}
    ~CBranch() override;

    /// Decodes the first picture ahead of the widget, while the program waits
    /// for its window anyway; the widget that shows it first takes these
    /// pixels instead of reading the file again, and what decoding logged is
    /// written then. A picture that cannot be read now is read again, and
    /// reported, when its turn comes.
    static void PrepareFirstPicture();
    /// Frees prepared pixels no widget took (a start-up that stopped early).
    static void DropPreparedPicture();

    bool IsFinished() const { return m_Finished; }
    /// The picture on screen, or empty when none.
    std::string GetCurrentPicture() const;
    /// The colour the current picture is drawn with (its alpha is the fade).
    const qv::graphics::Color& GetPictureColor() const { return m_PictureColor; }

    bool OnMouseDown(const qv::misc::Vector<int>& point, MouseButtons button, int keyboardState,
                     bool broadcast) override;
    void DoDraw(qv::graphics::CRenderer* renderer) override;
    void DoUpdate() override;
    /// With a parent the widget covers it: offset (0, 0), the parent's size.
    void SetParentWidget(qv::gui::CBaseWidget* parent) override;

private:
    struct Picture
    {
        std::string Path;
        int TotalMs;
        int FadeMs;
        qv::graphics::CTexture Texture; ///< empty until the picture is decoded
        uint32_t Width, Height;         ///< from the picture's header
    };

    void AddPicture(const char* path);
    /// Decodes and uploads the picture unless done; false when it cannot be shown.
    bool Decode(Picture& p);
    void ShowFront();
    /// The front picture leaves the queue, and its texture with it.
    void DropFront();
    /// The front picture into the picture widget, centred on the screen.
    void PlacePicture();
    void Finish();

    std::list<Picture> m_Pictures;
    // The current picture, centred on the virtual screen; its colour is the fade.
    boost::intrusive_ptr<qv::gui::CImageWidget> m_PictureWidget;
    qv::graphics::Color m_PictureColor;
    int m_RemainingMs = 0;
    bool m_Finished = false;
    // The normal pass of a press has moved on: its broadcast pass does not.
    bool m_PressTaken = false;
};

} // namespace kd
