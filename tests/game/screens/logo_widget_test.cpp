// The start-up logos: queued from their headers, each decoded when its turn
// comes (so the first one shows without waiting for the others); a logo that
// cannot be read when its turn comes is passed over with a warning, and the
// rest still show in order. Each shows for 4000 ms of the time manager's
// frames, fading in over the first and out over the last 1000 ms.
#include <gtest/gtest.h>

#include <boost/intrusive_ptr.hpp>

#include <string>
#include <vector>

#include "WidgetClock.h"
#include "game/screens/LogoWidget.h"
#include "qv/diag/Log.h"
#include "qv/graphics/TextureManager.h"
#include "qv/misc/GamePack.h"
#include "qv/misc/imagelib/ImageLib.h"
#include "qv/misc/imagelib/ImageFixtures.h"
#include "support/GlContext.h"
#include "support/TempFolder.h"

namespace {

class LogoWidget : public qvtest::GlContextTest
{
protected:
    void SetUp() override
    {
        GlContextTest::SetUp();
        m_Cwd = std::make_unique<qvtest::ScopedWorkingDirectory>(m_Dir.Path());
        qv::misc::CGamePack::Reopen(nullptr); // the logos come from the folder
        qv::diag::CLog::Instance().SetObserver([this](const char*, int, const std::string& text) {
            m_Lines.push_back(text);
        });
    }
    void TearDown() override
    {
        qv::diag::CLog::Instance().SetObserver(nullptr);
        m_Cwd.reset();
        qv::misc::CGamePack::Reopen(nullptr);
        GlContextTest::TearDown();
    }

    /// Writes a JPEG of w x h pixels of one colour (grey unless given).
    void Jpeg(const std::string& rel, uint32_t w, uint32_t h, uint32_t argb = 0xFF808080u)
    {
        const std::vector<uint32_t> px(size_t(w) * h, argb);
        std::filesystem::create_directories(m_Dir / "branch");
        const std::string path = m_Dir / rel;
        EXPECT_TRUE(qv::misc::imagelib::SaveJPEG(std::wstring(path.begin(), path.end()), px.data(), w, h, 90));
    }

    bool Logged(const std::string& text) const
    {
        for (const std::string& l : m_Lines)
            if (l == text)
                return true;
        return false;
    }

    qvtest::TempFolder m_Dir;
    std::unique_ptr<qvtest::ScopedWorkingDirectory> m_Cwd;
    std::vector<std::string> m_Lines;
};

TEST_F(LogoWidget, LogosAreDecodedInTurnAndABrokenOneIsPassedOver)
{
    Jpeg("branch/logo1.jpg", 8, 6);
    Jpeg("branch/logo2.jpg", 64, 48);
    Jpeg("branch/logo3.jpg", 10, 4);
    // logo4 is missing; logo5 is too small to count.
    Jpeg("branch/logo5.jpg", 2, 2);

    boost::intrusive_ptr<kd::CBranch> branch(new kd::CBranch());
    EXPECT_EQ(branch->GetCurrentPicture(), "branch/logo1.jpg");
    EXPECT_TRUE(Logged("branding: showing branch/logo1.jpg"));
    EXPECT_EQ(branch->GetPictureColor().Alpha, 0) << "the first logo fades in";

    // Logo 2 was queued from its header; it is read only when its turn comes,
    // so damage done to it now shows then: it is passed over with a warning
    // and logo 3 shows in its place.
    m_Dir.Write("branch/logo2.jpg", "not a picture any more");
    branch->OnMouseDown(qv::misc::Vector<int>(5, 5), qv::gui::CBaseWidget::LeftButton, 0, false);
    EXPECT_TRUE(Logged("branding: cannot read branch/logo2.jpg"));
    EXPECT_FALSE(Logged("branding: showing branch/logo2.jpg"));
    EXPECT_EQ(branch->GetCurrentPicture(), "branch/logo3.jpg");
    EXPECT_TRUE(Logged("branding: showing branch/logo3.jpg"));
    EXPECT_FALSE(branch->IsFinished());

    // Nothing follows logo 3.
    branch->OnMouseDown(qv::misc::Vector<int>(5, 5), qv::gui::CBaseWidget::LeftButton, 0, false);
    branch->OnMouseDown(qv::misc::Vector<int>(5, 5), qv::gui::CBaseWidget::LeftButton, 0, false);
    EXPECT_TRUE(branch->IsFinished());
    EXPECT_EQ(branch->GetCurrentPicture(), "");
}

TEST_F(LogoWidget, EachLogoFadesInStaysFadesOutAndMissingOnesAreSkipped)
{
    // logo2, logo4 and logo5 are missing.
    Jpeg("branch/logo1.jpg", 8, 6);
    Jpeg("branch/logo3.jpg", 64, 48);
    gametest::WidgetClock clock;
    boost::intrusive_ptr<kd::CBranch> branch(new kd::CBranch());
    ASSERT_EQ(branch->GetCurrentPicture(), "branch/logo1.jpg");

    // One update per frame of the time manager (frames of at most 500 ms).
    const struct
    {
        double advance;
        const char* picture;
        int alpha;
    } frames[] = {
        {500, "branch/logo1.jpg", 127}, // fading in: 127.5 truncated
        {500, "branch/logo1.jpg", 255},
        {500, "branch/logo1.jpg", 255},
        {500, "branch/logo1.jpg", 255},
        {500, "branch/logo1.jpg", 255},
        {500, "branch/logo1.jpg", 255}, // 3000 ms: the fade-out starts after this
        {250, "branch/logo1.jpg", 191},
        {250, "branch/logo1.jpg", 127},
        {400, "branch/logo1.jpg", 25},
        // A frame longer than what is left moves on without the rest of the fade.
        {500, "branch/logo3.jpg", 0},
        {100, "branch/logo3.jpg", 25},
    };
    for (const auto& f : frames)
    {
        clock.Advance(f.advance);
        branch->Update();
        EXPECT_EQ(branch->GetCurrentPicture(), f.picture) << f.advance;
        EXPECT_EQ(branch->GetPictureColor().Alpha, f.alpha) << f.advance;
    }
    // Centred on the 1024 x 768 screen.
    const qv::gui::CWidget& picture = *branch->GetWidgets().front();
    EXPECT_FLOAT_EQ(picture.GetOffset().X, 480);
    EXPECT_FLOAT_EQ(picture.GetOffset().Y, 360);
    EXPECT_FLOAT_EQ(picture.GetSize().X, 64);

    for (int i = 0; i < 8 && !branch->GetCurrentPicture().empty(); ++i)
    {
        clock.Advance(500);
        branch->Update();
    }
    EXPECT_EQ(branch->GetCurrentPicture(), "");
    EXPECT_FALSE(branch->IsFinished()) << "finished only at the update after the last picture";
    clock.Advance(16);
    branch->Update();
    EXPECT_TRUE(branch->IsFinished());
    EXPECT_EQ(branch->GetPictureColor().Alpha, 0);
}

TEST_F(LogoWidget, WithoutAnyUsableLogoTheSequenceEndsAtTheFirstUpdate)
{
    Jpeg("branch/logo2.jpg", 2, 40); // two pixels wide: not a picture to show
    gametest::WidgetClock clock;
    boost::intrusive_ptr<kd::CBranch> branch(new kd::CBranch());
    EXPECT_EQ(branch->GetCurrentPicture(), "");
    EXPECT_FALSE(branch->IsFinished());
    clock.Advance(16);
    branch->Update();
    EXPECT_TRUE(branch->IsFinished());
}

TEST_F(LogoWidget, AClickDuringTheFadeInSkipsTheRestOfThatLogo)
{
    Jpeg("branch/logo1.jpg", 8, 6);
    Jpeg("branch/logo2.jpg", 8, 6);
    gametest::WidgetClock clock;
    boost::intrusive_ptr<kd::CBranch> branch(new kd::CBranch());
    clock.Advance(300);
    branch->Update();
    EXPECT_TRUE(branch->OnMouseDown(qv::misc::Vector<int>(1, 1), qv::gui::CBaseWidget::LeftButton, 0, true));
    EXPECT_EQ(branch->GetCurrentPicture(), "branch/logo2.jpg");
    EXPECT_EQ(branch->GetPictureColor().Alpha, 0);
    // A click on the last logo ends the sequence; finished shows at the next update.
    branch->OnMouseDown(qv::misc::Vector<int>(1, 1), qv::gui::CBaseWidget::LeftButton, 0, true);
    EXPECT_FALSE(branch->IsFinished());
    clock.Advance(16);
    branch->Update();
    EXPECT_TRUE(branch->IsFinished());
}

} // namespace

// A logo is shown once: the texture memory of each goes when its turn ends,
// whether it ran its time or was clicked away, so the game does not carry
// the start-up pictures into its menus.
TEST_F(LogoWidget, EachLogosTextureMemoryGoesWhenItsTurnEnds)
{
    Jpeg("branch/logo1.jpg", 64, 48);
    Jpeg("branch/logo2.jpg", 32, 16);
    Jpeg("branch/logo3.jpg", 16, 16);
    const qv::core::CTextureManager& textures = qv::core::CTextureManager::Instance();
    const uint32_t before = textures.GetLoadedBytes();
    gametest::WidgetClock clock;
    boost::intrusive_ptr<kd::CBranch> branch(new kd::CBranch());
    ASSERT_EQ(branch->GetCurrentPicture(), "branch/logo1.jpg");
    EXPECT_EQ(textures.GetLoadedBytes(), before + 64 * 48 * 4);

    // Logo 1 runs its time out.
    for (int i = 0; i < 8 && branch->GetCurrentPicture() == "branch/logo1.jpg"; ++i)
    {
        clock.Advance(500);
        branch->Update();
    }
    ASSERT_EQ(branch->GetCurrentPicture(), "branch/logo2.jpg");
    EXPECT_EQ(textures.GetLoadedBytes(), before + 32 * 16 * 4);

    // Logo 2 is clicked away; logo 3 goes with the widget before its turn ends.
    branch->OnMouseDown(qv::misc::Vector<int>(5, 5), qv::gui::CBaseWidget::LeftButton, 0, false);
    ASSERT_EQ(branch->GetCurrentPicture(), "branch/logo3.jpg");
    EXPECT_EQ(textures.GetLoadedBytes(), before + 16 * 16 * 4);
    branch.reset();
    EXPECT_EQ(textures.GetLoadedBytes(), before);
}

TEST_F(LogoWidget, TheFirstLogoDecodedAheadIsTheOneShownAndIsTakenOnce)
{
    // A CMYK JPEG has a header the widget queues but pixels it cannot decode.
    const auto cmyk = [this](uint32_t w, uint32_t h) {
        m_Dir.Write("branch/logo1.jpg", fixtures::MakeJpeg(w, h, 4, std::vector<uint8_t>(size_t(w) * h * 4, 0x40)));
    };
    const qv::core::CTextureManager& textures = qv::core::CTextureManager::Instance();
    const uint32_t before = textures.GetLoadedBytes();
    Jpeg("branch/logo2.jpg", 4, 4);

    // Decoded ahead, then the file can no longer be decoded: the widget
    // shows the pixels decoded ahead, with the lines it always logs.
    Jpeg("branch/logo1.jpg", 8, 6);
    kd::CBranch::PrepareFirstPicture();
    EXPECT_TRUE(m_Lines.empty()) << "decoding ahead logs nothing";
    cmyk(8, 6);
    {
        boost::intrusive_ptr<kd::CBranch> branch(new kd::CBranch());
        EXPECT_EQ(branch->GetCurrentPicture(), "branch/logo1.jpg");
        EXPECT_EQ(textures.GetLoadedBytes(), before + 8 * 6 * 4);
        EXPECT_EQ(m_Lines, std::vector<std::string>{"branding: showing branch/logo1.jpg"});
    }
    // The pixels were taken: the next widget reads the file, and says it cannot.
    {
        boost::intrusive_ptr<kd::CBranch> branch(new kd::CBranch());
        EXPECT_EQ(branch->GetCurrentPicture(), "branch/logo2.jpg");
        EXPECT_TRUE(Logged("branding: cannot read branch/logo1.jpg"));
    }

    // Pixels decoded ahead that no longer match the picture's header give
    // way to the file, read in its turn.
    m_Lines.clear();
    Jpeg("branch/logo1.jpg", 8, 6);
    kd::CBranch::PrepareFirstPicture();
    Jpeg("branch/logo1.jpg", 16, 12);
    {
        boost::intrusive_ptr<kd::CBranch> branch(new kd::CBranch());
        EXPECT_EQ(branch->GetCurrentPicture(), "branch/logo1.jpg");
        EXPECT_EQ(textures.GetLoadedBytes(), before + 16 * 12 * 4);
        EXPECT_EQ(m_Lines, std::vector<std::string>{"branding: showing branch/logo1.jpg"});
    }

    // A first logo that cannot be decoded ahead is left to its turn, and
    // decoding ahead reported nothing: the turn reports it, once.
    m_Lines.clear();
    cmyk(8, 6);
    kd::CBranch::PrepareFirstPicture();
    EXPECT_TRUE(m_Lines.empty());
    boost::intrusive_ptr<kd::CBranch> branch(new kd::CBranch());
    EXPECT_EQ(branch->GetCurrentPicture(), "branch/logo2.jpg");
    EXPECT_EQ(m_Lines, (std::vector<std::string>{"JPEG decoding failed: CMYK pictures are not supported",
                                                 "branding: cannot read branch/logo1.jpg",
                                                 "branding: showing branch/logo2.jpg"}));
    kd::CBranch::DropPreparedPicture();
}
