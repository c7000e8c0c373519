// The texture and font managers through the engine's Lua API: lookups by id,
// ids of what a script holds, and the preload controls.
#include "qv/core/ResourceDeclarations.h"
#include "qv/graphics/FontManager.h"
#include "qv/graphics/TextureDeclarations.h"
#include "qv/graphics/TextureManager.h"
#include "qv/lua/BindingFixture.h"
#include "qv/misc/GamePack.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using qv::core::CFontManager;
using qv::core::CTextureManager;

/// The texture "bind_res" (one frame of a 16 x 8 surface, never loaded) in the manager,
/// which builds its textures once, and the font "bind_res_font" drawn on it.
bool DeclareTextureAndFont()
{
    // The managers are singletons that outlive each test, so the static makes this run once per
    // process, and later calls return the stored result. The temporary folder and working
    // directory last only until the lambda returns, so everything that reads these files has to
    // happen inside it.
    static const bool declared = [] {
        qvtest::TempFolder tmp;
        qvtest::ScopedWorkingDirectory cwd(tmp.Path());
        CTextureManager& textures = CTextureManager::Instance();
        if (!textures.GetItem("bind_res"))
        {
            // The declaration is loaded through a relative path, which works because the working
            // directory was moved to the temporary folder first. One column and one row give the
            // image a single frame.
            tmp.Write("properties/resources.xml",
                      "<?xml version=\"1.0\"?><r><surfaces><surface path=\"tex/res.png\" width=\"16\" height=\"8\"/>"
                      "</surfaces><group id=\"res\" flags=\"load_on_demand\"><image id=\"bind_res\" "
                      "path=\"tex/res.png\" cols=\"1\" rows=\"1\"/></group></r>");
            auto* declarations = new qv::graphics::CTextureDeclarations(); // kept by the manager's textures
            if (declarations->LoadXml("properties/resources.xml"))
                textures.CreateTextures(*declarations);
        }
        // The font names "bind_res" as its image, so it is set up after the texture has been
        // created.
        tmp.Write("fonts/res.xml", "<?xml version=\"1.0\"?>\n"
                                   "<Font PixHeight=\"8\" Baseline=\"1\" Space=\"4\" SymbolGap=\"0\" LineGap=\"0\">\n"
                                   "  <Char Code=\"A\" Width=\"7\" Rect=\"0 0 6 7\"/>\n"
                                   "</Font>\n");
        const std::string decls = "<?xml version=\"1.0\"?><fonts><font id=\"bind_res_font\" image=\"bind_res\""
                                  " file=\"fonts/res.xml\" color=\"-1\"/></fonts>";
        qv::core::CResourceDeclarations d;
        // LoadGroup runs while the working directory is still the temporary folder, since the
        // declaration gives "fonts/res.xml" as a relative path. A failed parse isn't reported
        // here; it shows as a missing font in the result below.
        if (d.Parse(decls.c_str(), decls.size(), nullptr))
            CFontManager::Instance().LoadGroup(d, nullptr);
        return textures.GetItem("bind_res") != nullptr && CFontManager::Instance().GetItem("bind_res_font") != nullptr;
    }();
    return declared;
}

class ResourceScripts : public qvtest::BindingTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(DeclareTextureAndFont());
        // The scope stays in force until SetUp returns, so all three pushes run with this host as
        // the current one.
        qvbind::CurrentHostScope scope(&Lua());
        qvbind::i::PushByPointer(&Lua(), L(), &CTextureManager::Instance());
        lua_setglobal(L(), "tm");
        qvbind::i::PushByPointer(&Lua(), L(), &CFontManager::Instance());
        lua_setglobal(L(), "fm");
        // This is the same manager object as "tm". The cast changes only the static type, and that
        // makes the script's view of it read-only.
        qvbind::i::PushByPointer(&Lua(), L(), static_cast<const CTextureManager*>(&CTextureManager::Instance()));
        lua_setglobal(L(), "const_tm");
    }
};

TEST_F(ResourceScripts, TexturesAreFoundByIdAndGiveTheirIdBack)
{
    // A nil, empty, undeclared or overlong id (200 characters) gives nil without a report. The
    // number 7 is different: it isn't turned into text, so no overload matches and the call is
    // reported.
    EXPECT_TRUE(Run(R"lua(
        test.cases({{"nil", nil}, {"empty", ""}, {"undeclared", "no such texture"},
                    {"longer than any id", string.rep("x", 200)}}, function(c)
            test.eq(tm.GetItem(c[2]), nil, c[1])
            test.eq(fm.GetItem(c[2]), nil, "font " .. c[1])
        end)
        local t = tm.GetItem("bind_res")
        test.eq(t ~= nil, true, "the declared texture")
        test.eq(tm.GetItemId(t), "bind_res", "its id back")
        test.eq(tm.GetItemId(tm.GetItem("bind_res")), "bind_res", "round trip")
        test.eq(tm.GetItemId(const_tm.GetItem("bind_res")), "bind_res", "from a read-only manager")
        -- A texture a script made on its own carries no id.
        test.eq(tm.GetItemId(qv.graphics.CTexture()), nil, "no frame table")
        test.expect_report("Can't match method", function() return tm.GetItem(7) end)
    )lua"));
}

TEST_F(ResourceScripts, ReadOnlyManagerGivesReadOnlyTextures)
{
    // Constness passes from the manager to what it returns: the texture taken from const_tm
    // refuses CommitBits, while the same texture taken from tm accepts it. The read-only manager
    // refuses its own changing methods in the same way.
    EXPECT_TRUE(Run(R"lua(
        local t = const_tm.GetItem("bind_res")
        test.expect_report("Can't match method", function() return t.CommitBits() end)
        test.expect_no_report(function() return tm.GetItem("bind_res").CommitBits() end)
        test.expect_report("Can't match method", function() const_tm.StopSurfacesPreloading() end)
    )lua"));
}

TEST_F(ResourceScripts, FontsGiveTheirIdBackOnlyWhenTheManagerHoldsThem)
{
    EXPECT_TRUE(Run(R"lua(
        local f = fm.GetItem("bind_res_font")
        test.eq(f.PixHeight, 8, "the declared font")
        test.eq(fm.GetItemId(f), "bind_res_font", "its id back")
        test.eq(fm.GetItemId(fm.GetItem("bind_res_font")), "bind_res_font", "round trip")
    )lua"));
    // A copy has the same contents but is not the manager's font.
    qv::graphics::CFont copy = *CFontManager::Instance().GetItem("bind_res_font");
    {
        // The copy is declared outside this block and so is still alive when the script below uses
        // the pointer. Only the host scope ends with the block.
        qvbind::CurrentHostScope scope(&Lua());
        qvbind::i::PushByPointer(&Lua(), L(), &copy);
        lua_setglobal(L(), "copy");
    }
    // The id is looked up by the font's identity. Equal contents aren't enough, so the copy gives
    // nil where the original gave "bind_res_font".
    EXPECT_TRUE(Run(R"lua(test.eq(fm.GetItemId(copy), nil, "not the manager's"))lua"));
}

/// preloading(): whether the texture manager holds a preload queue.
int LuaPreloading(lua_State* L)
{
    // This gives scripts a view of the queue's state, which the test reads between the preload
    // calls.
    lua_pushboolean(L, CTextureManager::Instance().IsPreloading());
    return 1;
}

TEST_F(ResourceScripts, PreloadingOfAnUnmatchedPrefixQueuesNothing)
{
    // The declared surface's file in the folder the game pack lists (it is
    // only queued, never read).
    qvtest::TempFolder tmp;
    // The path has to equal the one in the surface's declaration. The folder used when the texture
    // was declared is gone by now, so the file is made again here.
    tmp.Write("tex/res.png", "never read");
    qvtest::ScopedWorkingDirectory cwd(tmp.Path());
    // Reopening comes after the change of directory, so that the pack works from the folder just
    // filled. In the opposite order it would not see tex/res.png.
    qv::misc::CGamePack::Reopen(nullptr);
    lua_register(L(), "preloading", &LuaPreloading);
    // The second "tex" call fills the queue again before the unmatched prefix is tried. Without it
    // the queue would already be empty, and the final false would not show that the earlier queue
    // is dropped.
    EXPECT_TRUE(Run(R"lua(
        tm.PreloadSurfacesByPrefix("tex")
        test.eq(preloading(), true, "the folder of a declared surface is queued")
        tm.StopSurfacesPreloading()
        test.eq(preloading(), false, "stopped")
        tm.PreloadSurfacesByPrefix("tex")
        tm.PreloadSurfacesByPrefix("no/such/folder/")
        test.eq(preloading(), false, "an unmatched prefix queues nothing and drops the earlier queue")
        tm.UnloadAllOnDemandSurfaces()
    )lua"));
    // The manager is shared with later tests. If the script stops at a failed check, this still
    // removes the queue it left.
    CTextureManager::Instance().StopSurfacesPreloading();
}

} // namespace
