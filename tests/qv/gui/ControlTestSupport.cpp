/*
 * Supplies the widget tests with generated textures, mouse input and recorders. ControlTextures
 * paints small banded images, writes them with a matching resource file into a temporary folder
 * and registers them with the global texture manager, once per process. The recorders take over
 * the global sound player and reset the global cursor for as long as they live, so they should be
 * scoped to a test. The mouse helpers feed a widget tree the same event twice, first as a direct
 * pass and then as a broadcast.
 */
#include "ControlTestSupport.h"

#include <cstdio>
#include <memory>

#include "support/GoldenPng.h"
#include "support/TempFolder.h"
#include "qv/graphics/Surface.h"
#include "qv/graphics/TextureDeclarations.h"
#include "qv/graphics/TextureManager.h"
#include "qv/gui/ButtonSound.h"
#include "qv/gui/Cursor.h"
#include "qv/misc/GamePack.h"

namespace qv::gui::test {

namespace {

// Describes one texture to paint. Colours must not be empty and its size should divide W evenly,
// because Pixels divides by it and derives the band width from it.
struct Tex
{
    const char* Id;
    int W, H;
    std::vector<uint32_t> Colours; ///< one per equal vertical band (states of a strip)
};

std::vector<uint32_t> Pixels(const Tex& t)
{
    std::vector<uint32_t> px(size_t(t.W) * t.H);
    const int bands = int(t.Colours.size());
    for (int y = 0; y < t.H; ++y)
        for (int x = 0; x < t.W; ++x)
        {
            // For "strip", 48 wide with 4 bands, each band is 12 wide: x = 13 gives 13 x 4 / 48 =
            // 1 for the band and 13 % 12 = 1 for the place inside it.
            const int band = x * bands / t.W;
            const int bandW = t.W / bands, bx = x % bandW;
            // A one-pixel lighter rim, so box images show their borders.
            const bool rim = bx == 0 || bx == bandW - 1 || y == 0 || y == t.H - 1;
            // The OR sets one bit in each colour channel and cannot carry into the next: 0x303030
            // becomes 0x707070, a channel that has the bit keeps its value, and alpha is
            // untouched.
            px[size_t(y) * t.W + x] = rim ? (t.Colours[band] | 0x00404040u) : t.Colours[band];
        }
    return px;
}

} // namespace

const std::string& ControlTextures()
{
    static std::string folder;
    // The path doubles as the mark that the setup has run, so later calls return it without
    // registering the textures again.
    if (!folder.empty())
        return folder;
    static qvtest::TempFolder* tmp = new qvtest::TempFolder(); // lives for the process
    folder = tmp->Path();
    const std::vector<Tex> textures = {
        {"img100x50", 100, 50, {0xFF808080u}},
        {"img300x100", 300, 100, {0xFF808080u}},
        {"strip", 48, 8, {0xFF606060u, 0xFF2040C0u, 0xFF20A040u, 0xFF801010u}},
        {"tile30", 30, 12, {0xFF606060u}},
        {"box", 8, 8, {0xFF303030u}},
        {"check", 4, 4, {0xFFE0E020u}},
        {"graybox", 8, 8, {0xFF505050u}},
        {"graycheck", 4, 4, {0xFF909090u}},
        {"track", 24, 4, {0xFF404080u}},
        {"thumb", 4, 8, {0xFFE08020u}},
        {"frame", 24, 6, {0xFF202020u}},
        {"progress", 24, 6, {0xFF10C010u}},
        {"arrow", 32, 8, {0xFF505050u, 0xFF5050A0u, 0xFF50A050u, 0xFF501010u}},
        {"sthumb", 32, 8, {0xFFA0A0A0u, 0xFFA0A0F0u, 0xFFA0F0A0u, 0xFF602020u}},
        {"trough", 8, 8, {0xFF182838u}},
        {"tab", 320, 20, {0xFF606060u, 0xFF2040C0u, 0xFF20A040u, 0xFF801010u}},
        {"item", 480, 20, {0xFF606060u, 0xFF2040C0u, 0xFF20A040u, 0xFF801010u}},
        {"lines150", 150, 8, {0xFF102030u}},
        {"button20x24", 80, 24, {0xFF606060u, 0xFF2040C0u, 0xFF20A040u, 0xFF801010u}},
    };
    std::string surfaces, images;
    for (const Tex& t : textures)
    {
        const std::string path = std::string("tex/") + t.Id + ".png";
        // The empty write creates the file and its folder inside the temporary folder, so the PNG
        // writer can then overwrite it by its full path.
        tmp->Write(path, "");
        qvtest::WriteGoldenPng(folder + "/" + path, Pixels(t), t.W, t.H);
        surfaces += "<surface path=\"" + path + "\" width=\"" + std::to_string(t.W) + "\" height=\"" +
                    std::to_string(t.H) + "\"/>";
        // One column and one row: a strip is declared as a single frame, and its colour bands
        // remain parts of that one image.
        images += std::string("<image id=\"") + t.Id + "\" path=\"" + path + "\" cols=\"1\" rows=\"1\"/>";
    }
    tmp->Write("properties/resources.xml", "<?xml version=\"1.0\"?><r><surfaces>" + surfaces +
                                               "</surfaces><group id=\"g\">" + images + "</group></r>");
    // The resource file and the image paths in it are relative, so the working directory must be
    // this folder while they are loaded. The scope ends with the function, and callers get their
    // own directory back.
    qvtest::ScopedWorkingDirectory cwd(folder);
    qv::misc::CGamePack::Reopen(nullptr);
    // Never deleted, so the declarations stay valid for as long as the global manager may refer to
    // them.
    static qv::graphics::CTextureDeclarations* decl = new qv::graphics::CTextureDeclarations();
    decl->LoadXml("properties/resources.xml");
    qv::core::CTextureManager& manager = qv::core::CTextureManager::Instance();
    manager.CreateTextures(*decl);
    qv::graphics::SetSurfaceHost(&manager);
    return folder;
}

CSoundRecorder::CSoundRecorder() { m_Previous = SetGuiSoundPlayer(this); }

// Puts back the player found at construction, so nested recorders must be destroyed in reverse
// order.
CSoundRecorder::~CSoundRecorder() { SetGuiSoundPlayer(m_Previous); }

// Keeps the name and plays nothing; repeated sounds appear once per call, in order.
void CSoundRecorder::Play(const qv::StringA88& name) { Played.push_back(name.c_str()); }

CCursorRecorder::CCursorRecorder()
{
    CCursor::Instance().Reset();
}

CCursorRecorder::~CCursorRecorder()
{
    CCursor::Instance().Reset();
}

int CCursorRecorder::Kind() const
{
    return CCursor::Instance().GetCursor();
}

// Sets the plain pointer and does not call Reset, so a test can tell whether the next event
// changes the cursor.
void CCursorRecorder::Clear()
{
    CCursor::Instance().SetCursor(CursorPointer);
}

// Sends one pass alone and hands back the widget's answer, for tests that look at a single pass;
// Move runs both and drops the answers.
bool MovePass(CBaseWidget& root, int x, int y, bool broadcast)
{
    return root.OnMouseMove(qv::misc::Vector<int>(x, y), 0, broadcast);
}

bool UpPass(CBaseWidget& root, int x, int y, bool broadcast)
{
    return root.OnMouseUp(qv::misc::Vector<int>(x, y), CBaseWidget::LeftButton, 0, broadcast);
}

void Move(CBaseWidget& root, int x, int y)
{
    MovePass(root, x, y, false);
    MovePass(root, x, y, true);
}

// The direct pass comes before the broadcast, in the same order as Move and Up, so a widget sees a
// press and its release alike.
void Down(CBaseWidget& root, int x, int y)
{
    root.OnMouseDown(qv::misc::Vector<int>(x, y), CBaseWidget::LeftButton, 0, false);
    root.OnMouseDown(qv::misc::Vector<int>(x, y), CBaseWidget::LeftButton, 0, true);
}

void Up(CBaseWidget& root, int x, int y)
{
    UpPass(root, x, y, false);
    UpPass(root, x, y, true);
}

// Keeps the order in which the actions arrived, repeats included, and drops the second half of
// each entry.
std::vector<std::string> ActionNames(const CTestRoot& root)
{
    std::vector<std::string> names;
    for (const auto& a : root.Actions)
        names.push_back(a.first);
    return names;
}

} // namespace qv::gui::test
