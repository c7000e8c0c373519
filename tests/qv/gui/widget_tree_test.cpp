// The widget tree: layers and their order, deferred removal, lifetimes,
// anchors, geometry, flags, update and drawing, actions, template keys.
#include <gtest/gtest.h>

#include <memory>

#include "GuiTestSupport.h"
#include "qv/graphics/RecordingDevice.h"
#include "qv/graphics/Renderer.h"
#include "qv/gui/LayoutBox.h"
#include "qv/gui/TemplateValues.h"
#include "qv/gui/ToolTipHelperWidget.h"

using namespace qv::gui;
using namespace qv::gui::test;
using qv::graphics::Color;
using qv::misc::Vector;

namespace {

// The reference count lives inside the widget, so a handle can be built from a raw pointer at any
// time, as the tests do with the result of Find.
typedef boost::intrusive_ptr<CTestRoot> RootPtr;
typedef boost::intrusive_ptr<CProbeWidget> ProbePtr;

ProbePtr Probe(const char* id, uint32_t layer, int mask = 0)
{
    return ProbePtr(new CProbeWidget(id, layer, mask));
}

// Index 0 is the front-most child. The expected lists in these tests therefore read from front to
// back, while drawing runs through the same list from back to front.
std::vector<std::string> Order(const CBaseWidget& w)
{
    std::vector<std::string> ids;
    for (const WidgetPtr& c : w.GetWidgets())
        ids.push_back(c->GetId().str());
    return ids;
}

typedef std::vector<std::string> Ids;

} // namespace

// LayerTop is a request, not a final layer: AddWidget replaces it with a real number. Children in
// LayerAlwaysOnTop are left out of the search, so with nothing but those the result falls back to
// 1 and the new widget stays behind them.
TEST(WidgetLayers, LayerTopTakesTheFrontMostNormalLayerOrOne)
{
    RootPtr root(new CTestRoot());
    root->AddWidget(Probe("top1", CWidget::LayerAlwaysOnTop));
    root->AddWidget(Probe("top2", CWidget::LayerAlwaysOnTop));
    ProbePtr a = Probe("a", CWidget::LayerTop);
    root->AddWidget(a);
    EXPECT_EQ(a->GetLayer(), 1u);
    EXPECT_EQ(Order(*root), (Ids{"top2", "top1", "a"}));

    // Here the highest normal layer is 7, so b gets 7 as well. Among equal layers the newcomer
    // goes in front, which puts b before "seven".
    RootPtr other(new CTestRoot());
    other->AddWidget(Probe("low", 3));
    other->AddWidget(Probe("seven", 7));
    ProbePtr b = Probe("b", CWidget::LayerTop);
    other->AddWidget(b);
    EXPECT_EQ(b->GetLayer(), 7u);
    EXPECT_EQ(Order(*other), (Ids{"b", "seven", "low"}));
    EXPECT_EQ(b->GetParentWidget(), other.get());
}

// One list serves both directions: drawing starts at its end so that front widgets cover the
// others, and input starts at its beginning so that the visible one is hit.
TEST(WidgetLayers, EqualLayersNewestInFrontDrawnLastHitFirst)
{
    RootPtr root(new CTestRoot());
    ProbePtr first = Probe("first", 5), second = Probe("second", 5);
    first->SetSize(10, 10);
    second->SetSize(10, 10);
    root->AddWidget(first);
    root->AddWidget(second);
    root->AddWidget(first); // a second add is ignored
    EXPECT_EQ(Order(*root), (Ids{"second", "first"}));

    auto device = std::make_unique<qv::graphics::test::CRecordingDevice>();
    qv::graphics::CRenderer renderer(std::move(device));
    // The journal is shared by all probes, so it is emptied right before the call under test to
    // keep earlier entries out of the comparison.
    Journal().clear();
    root->Draw(&renderer);
    EXPECT_EQ(Journal(), (Ids{"first:draw", "second:draw"}));

    Journal().clear();
    // The point (5, 5) lies inside both 10 by 10 widgets. The front one takes the click, and the
    // walk stops there, so "first" leaves no entry.
    EXPECT_TRUE(root->OnMouseDown(Vector<int>(5, 5), CBaseWidget::LeftButton, 0, false));
    EXPECT_EQ(Journal(), (Ids{"second:down 5 5"}));
}

TEST(WidgetLayers, SetLayerResortsStablyAtTheNextUpdate)
{
    RootPtr root(new CTestRoot());
    ProbePtr a = Probe("a", 5), b = Probe("b", 3), c = Probe("c", 1);
    root->AddWidget(c);
    root->AddWidget(b);
    root->AddWidget(a);
    ASSERT_EQ(Order(*root), (Ids{"a", "b", "c"}));
    // SetLayer stores the new number but leaves the parent's list alone until Update. Code that
    // needs the new order at once cannot rely on SetLayer by itself.
    c->SetLayer(9);
    EXPECT_EQ(Order(*root), (Ids{"a", "b", "c"})) << "deferred";
    root->Update();
    EXPECT_EQ(Order(*root), (Ids{"c", "a", "b"}));

    // Equal layers keep their order through the sort.
    b->SetLayer(5);
    // Now a and b both have layer 5. The sort must be stable: b stays behind a because it was
    // behind it before, although its layer was changed last.
    root->Update();
    EXPECT_EQ(Order(*root), (Ids{"c", "a", "b"}));

    // LayInFront: c takes b's layer and stays directly in front of it.
    root->SortWidgets(true);
    // With layer 1, d starts at the very back, behind b. This gives LayInFront a real move to
    // make.
    ProbePtr d = Probe("d", 1);
    root->AddWidget(d);
    // Unlike SetLayer, this changes the list immediately. Taking layer 5 alone would not be
    // enough, since d has to land between a and b, and the later Update must leave the layers 9,
    // 5, 5, 5 as they stand.
    d->LayInFront(*b);
    EXPECT_EQ(d->GetLayer(), 5u);
    EXPECT_EQ(Order(*root), (Ids{"c", "a", "d", "b"}));
    root->Update();
    EXPECT_EQ(Order(*root), (Ids{"c", "a", "d", "b"}));
}

// Removal has two steps: RemoveWidget marks the child with FlagDead, and the parent's next Update
// takes it out of the list. In between, lookups still find the child but input passes it by.
TEST(WidgetRemoval, DeferredUntilTheNextUpdate)
{
    RootPtr root(new CTestRoot());
    ProbePtr a = Probe("a", 1), b = Probe("b", 1);
    a->SetSize(10, 10);
    root->AddWidget(a);
    root->AddWidget(b);
    // The cast gives the null a widget pointer type. A null pointer is answered with false, just
    // like a widget that belongs to another parent.
    EXPECT_FALSE(root->RemoveWidget(static_cast<CWidget*>(nullptr)));
    EXPECT_FALSE(b->RemoveWidget(a.get())) << "not its child";
    EXPECT_TRUE(root->RemoveWidget(a.get()));
    EXPECT_TRUE(a->GetFlags() & CBaseWidget::FlagDead);
    EXPECT_EQ(root->GetWidget("a"), a) << "still found in the same frame";

    // Input already skips it.
    Journal().clear();
    // The click at (5, 5) falls inside a's 10 by 10 rectangle, and b was given no size. A false
    // result therefore shows that the dead flag alone keeps a from being hit.
    EXPECT_FALSE(root->OnMouseDown(Vector<int>(5, 5), CBaseWidget::LeftButton, 0, false));
    EXPECT_TRUE(Journal().empty());

    root->Update();
    EXPECT_FALSE(root->GetWidget("a"));
    EXPECT_EQ(a->GetParentWidget(), nullptr);
    // The count of 1 proves that Update gave up the tree's own reference. A higher count would
    // mean that some list still keeps the removed widget alive.
    EXPECT_EQ(a->GetRefCount(), 1u) << "only the test holds it now";
}

TEST(WidgetRemoval, RemoveAllWidgetsIsImmediate)
{
    RootPtr root = BuildRoot(R"(<w><probe_widget id="a" width="10"/><probe_widget id="b"/></w>)");
    // Find returns a raw pointer. Wrapping it takes a reference, without which the widget could be
    // destroyed by RemoveAllWidgets and the parent check below would read freed memory.
    ProbePtr a(Find<CProbeWidget>(*root, "a"));
    ASSERT_TRUE(a);
    // No Update runs between this call and the checks: the children, their parent links and the
    // layout box must be gone when it returns.
    root->RemoveAllWidgets();
    EXPECT_TRUE(root->GetWidgets().empty());
    EXPECT_FALSE(root->GetLayoutBox());
    EXPECT_EQ(a->GetParentWidget(), nullptr);
    root->Update(); // nothing left to trip over
}

// A child is owned by its parent's list, but its link back to the parent holds no reference. The
// dying parent therefore has to reset the link in children that someone else keeps alive.
TEST(WidgetLifetime, DestroyedParentClearsItsChildrensParentLinks)
{
    RootPtr root(new CTestRoot());
    WidgetPtr parent = Probe("parent", 1);
    ProbePtr child = Probe("child", 1);
    root->AddWidget(parent);
    parent->AddWidget(child);
    EXPECT_EQ(child->GetParentWidget(), parent.get());
    // This drops the root's reference, which leaves the local handle as the last owner. Without it
    // the reset below would not destroy the parent.
    root->RemoveAllWidgets();
    parent.reset(); // the parent dies; the child lives on through `child`
    EXPECT_EQ(child->GetParentWidget(), nullptr);
    // Reports and focus requests from the orphan go nowhere instead of into freed memory.
    child->OnChildAction("pressed", child.get());
    child->SetChildFocused(child.get());
    // Changing the layer normally concerns the parent's order as well. An orphan has no list to
    // sort, so the call must cope with a null parent.
    child->SetLayer(4);
    // With no parent there is nothing to add up, and the absolute position is simply the widget's
    // own offset.
    EXPECT_EQ(child->GetAbsPos(true), child->GetOffset());
}

TEST(WidgetLifetime, AddingToASecondParentMovesTheWidget)
{
    RootPtr one(new CTestRoot()), two(new CTestRoot());
    ProbePtr w = Probe("w", 1);
    one->AddWidget(w);
    // A widget has a single parent link, so it cannot stay in two lists. The second AddWidget
    // takes it out of the first root immediately, without waiting for an Update.
    two->AddWidget(w);
    EXPECT_TRUE(one->GetWidgets().empty());
    EXPECT_EQ(Order(*two), (Ids{"w"}));
    EXPECT_EQ(w->GetParentWidget(), two.get());
}

TEST(WidgetActions, ReportsAndFocusRequestsClimbToTheRoot)
{
    RootPtr root(new CTestRoot());
    ProbePtr mid = Probe("mid", 1), leaf = Probe("leaf", 1);
    root->AddWidget(mid);
    mid->AddWidget(leaf);
    // The call starts at mid, which passes it on to the root. The sender pointer travels
    // unchanged, so the root sees leaf and not the widget that forwarded the report.
    leaf->GetParentWidget()->OnChildAction("pressed", leaf.get());
    ASSERT_EQ(root->Actions.size(), 1u);
    EXPECT_EQ(root->Actions[0].first, "pressed");
    EXPECT_EQ(root->Actions[0].second, leaf.get());
    leaf->GetParentWidget()->SetChildFocused(leaf.get());
    EXPECT_EQ(root->Focused, leaf.get());
}

// The parent grows by 50, a factor of 1.5. Left and right anchors add 50 to the width (60 to 110).
// No anchors scale both values (10 to 15, 60 to 90). Right alone shifts the offset by 50, and left
// alone changes nothing.
TEST(WidgetGeometry, AnchorsWhenTheParentGrows)
{
    struct Case
    {
        // Holds horizontal anchors only. The loop adds AnchorTop so that the vertical values stay
        // fixed and cannot blur the result.
        int anchors;
        float x, w; // after the parent grows from 100 to 150 wide
    } cases[] = {
        {CWidget::AnchorLeft | CWidget::AnchorRight, 10, 110},
        {0, 15, 90},
        {CWidget::AnchorRight, 60, 60},
        {CWidget::AnchorLeft, 10, 60},
    };
    for (const Case& c : cases)
    {
        RootPtr root(new CTestRoot());
        // The parent needs its starting size before the child is placed. Otherwise the growth
        // measured later would not be the step from 100 to 150.
        root->SetSize(100, 200);
        ProbePtr w = Probe("w", 1);
        w->SetAnchors(c.anchors | CWidget::AnchorTop);
        root->AddWidget(w);
        w->SetOffset(10, 20);
        w->SetSize(60, 30);
        root->SetSize(150, 200);
        EXPECT_FLOAT_EQ(w->GetOffset().X, c.x) << c.anchors;
        EXPECT_FLOAT_EQ(w->GetSize().X, c.w) << c.anchors;
        EXPECT_FLOAT_EQ(w->GetOffset().Y, 20) << c.anchors;
        EXPECT_FLOAT_EQ(w->GetSize().Y, 30) << c.anchors;
    }
    // Vertically the same rules; a parent of height 0 gives no ratio to scale by.
    RootPtr root(new CTestRoot());
    ProbePtr w = Probe("w", 1);
    w->SetAnchors(0);
    root->AddWidget(w);
    w->SetOffset(10, 20);
    w->SetSize(60, 30);
    // The height goes from 0 to 80. Scaling would need a division by the old height, so offset and
    // size stay at 20 and 30.
    root->SetSize(100, 80);
    EXPECT_FLOAT_EQ(w->GetOffset().Y, 20);
    EXPECT_FLOAT_EQ(w->GetSize().Y, 30);
    // From 80 to 160 the ratio is 2, and scaling applies again: 20 becomes 40 and 30 becomes 60.
    root->SetSize(100, 160);
    EXPECT_FLOAT_EQ(w->GetOffset().Y, 40);
    EXPECT_FLOAT_EQ(w->GetSize().Y, 60);
}

TEST(WidgetGeometry, AdaptPosRoundsHalfAwayFromZero)
{
    struct Case
    {
        float ox, oy;
        int px, py, ex, ey;
    } cases[] = {
        {2.5f, 2.5f, 5, 5, 3, 3},
        {2.6f, 2.6f, 5, 5, 2, 2},
        {2.5f, 2.5f, 0, 0, -3, -3},
        {0.0f, 0.0f, -7, 4, -7, 4},
    };
    for (const Case& c : cases)
    {
        ProbePtr w = Probe("w", 1);
        w->SetOffset(c.ox, c.oy);
        const Vector<int> p = w->AdaptPos(Vector<int>(c.px, c.py));
        EXPECT_EQ(p, Vector<int>(c.ex, c.ey)) << c.ox << " " << c.px;
    }
}

TEST(WidgetGeometry, RotatedOutlineAndSingularMatrix)
{
    ProbePtr w = Probe("w", 1);
    w->SetSize(20, 10);
    w->SetOffset(100, 100);
    // A quarter turn: (x, y) -> (-y, x).
    w->SetRotation(qv::misc::FloatMatrix(0, 1, 0, -1, 0, 0, 0, 0, 1));
    // The outline is turned first and then moved by the offset. The corner (20, 0) becomes (0, 20)
    // and ends at (100, 120); the corner (20, 10) becomes (-10, 20) and ends at (90, 120).
    const qv::misc::Poly<4> poly = w->GetPoly();
    EXPECT_NEAR(poly.P1.X, 100, 1e-4);
    EXPECT_NEAR(poly.P1.Y, 120, 1e-4);
    EXPECT_NEAR(poly.P2.X, 90, 1e-4);
    EXPECT_NEAR(poly.P2.Y, 120, 1e-4);
    // The way back runs in reverse order: (95, 110) minus the offset is (-5, 10), and the inverse
    // turn gives (10, 5). AdaptPosToParent must lead to the starting point again.
    EXPECT_EQ(w->AdaptPos(Vector<int>(95, 110)), Vector<int>(10, 5));
    EXPECT_EQ(w->AdaptPosToParent(Vector<int>(10, 5)), Vector<int>(95, 110));

    // A singular transformation cannot be undone: the point is only moved.
    w->SetRotation(qv::misc::MatrixScale(0, 0));
    EXPECT_EQ(w->AdaptPos(Vector<int>(103, 104)), Vector<int>(3, 4));
}

// The callbacks follow changes of the hidden and disabled bits, not calls. Clearing flags that are
// not set, changing FlagClipDraw or setting FlagHidden twice leaves no entry.
TEST(WidgetFlags, ChangeCallbacksOnlyForChangedBits)
{
    ProbePtr w = Probe("w", 1);
    Journal().clear();
    w->SetFlags(0);
    w->AddFlags(CBaseWidget::FlagClipDraw);
    EXPECT_TRUE(Journal().empty());
    // Two bits set in one call still produce two callbacks, hidden before disabled.
    w->AddFlags(CBaseWidget::FlagHidden | CBaseWidget::FlagDisabled);
    w->AddFlags(CBaseWidget::FlagHidden);
    w->RemFlags(CBaseWidget::FlagDisabled);
    EXPECT_EQ(Journal(), (Ids{"w:hidden 1", "w:disabled 1", "w:disabled 0"}));
}

// Hidden affects drawing and disabled affects the widget's own DoUpdate. Neither stops Update from
// reaching children: inner is updated although its parent is disabled.
TEST(WidgetFrame, HiddenChildrenUpdateDisabledChildrenSkipOnlyTheirOwnDoUpdate)
{
    RootPtr root(new CTestRoot());
    ProbePtr hidden = Probe("hidden", 1), disabled = Probe("disabled", 1), inner = Probe("inner", 1);
    root->AddWidget(hidden);
    root->AddWidget(disabled);
    disabled->AddWidget(inner);
    hidden->AddFlags(CBaseWidget::FlagHidden);
    disabled->AddFlags(CBaseWidget::FlagDisabled);
    root->Update();
    EXPECT_EQ(hidden->DoUpdates, 1);
    EXPECT_EQ(disabled->DoUpdates, 0);
    EXPECT_EQ(inner->DoUpdates, 1);

    qv::graphics::CRenderer renderer(std::make_unique<qv::graphics::test::CRecordingDevice>());
    // This child has no hidden flag of its own. Its missing journal entry shows that Draw leaves
    // out the whole branch below a hidden widget, while a disabled branch is drawn, parent first.
    ProbePtr underHidden = Probe("underHidden", 1);
    hidden->AddWidget(underHidden);
    Journal().clear();
    root->Draw(&renderer);
    EXPECT_EQ(Journal(), (Ids{"disabled:draw", "inner:draw"}));
}

TEST(WidgetFrame, OffsetsAreDrawnAtWholePixelsUnlessFloatRect)
{
    auto device = std::make_unique<qv::graphics::test::CRecordingDevice>();
    // The renderer takes ownership of the device below, so this plain pointer is the way to read
    // the recorded calls. It is valid as long as the renderer lives.
    auto* dev = device.get();
    qv::graphics::CRenderer renderer(std::move(device));
    RootPtr root(new CTestRoot());
    ProbePtr w = Probe("w", 1);
    root->AddWidget(w);
    w->SetOffset(10.7f, -3.2f);
    w->SetColor(Color(128, 255, 255, 255)); // alpha 128
    root->Draw(&renderer);
    auto draws = dev->Draws();
    ASSERT_EQ(draws.size(), 1u);
    // The fraction is cut off towards zero: 10.7 becomes 10 and -3.2 becomes -3. Rounding to
    // nearest would give 11, and rounding down would give -4.
    EXPECT_FLOAT_EQ(draws[0][0].x, 10);
    EXPECT_FLOAT_EQ(draws[0][0].y, -3);
    // Mind the argument order: Color takes alpha first, PackVertexColor takes it last.
    EXPECT_EQ(draws[0][0].Diffuse, qv::graphics::PackVertexColor(255, 255, 255, 128));

    // Without this the recorder would still hold the first frame's draw, and the count of 1 below
    // would fail.
    dev->Calls.clear();
    w->AddFlags(CBaseWidget::FlagDrawFloatRect);
    root->Draw(&renderer);
    draws = dev->Draws();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_FLOAT_EQ(draws[0][0].x, 10.7f);
    EXPECT_FLOAT_EQ(draws[0][0].y, -3.2f);
    EXPECT_EQ(renderer.GetColor(), Color()) << "state restored";
}

TEST(WidgetTemplates, CommonKeysAndToolTip)
{
    // The components after "#" are alpha, red, green and blue, and hexadecimal is accepted, so
    // 0x10 gives blue 16. The plain number -1 has all 32 bits set and reads as opaque white.
    RootPtr root = BuildRoot(R"(<w>
        <probe_widget id="p" x="12.5" y="-4" color="#128 255 0 0x10" layer="6" width="40" height="20"
                      tool_tip_text="hello"/>
        <probe_widget id="q" color="-1"/>
    </w>)",
                            false);
    CProbeWidget* p = Find<CProbeWidget>(*root, "p");
    ASSERT_TRUE(p);
    EXPECT_FLOAT_EQ(p->GetOffset().X, 12.5f);
    EXPECT_FLOAT_EQ(p->GetOffset().Y, -4);
    EXPECT_EQ(p->GetColor(), Color(128, 255, 0, 16));
    EXPECT_EQ(p->GetLayer(), 6u);
    EXPECT_EQ(p->GetSize(), Vector<float>(40, 20));
    // The tool_tip_text key adds a helper child under a fixed id. It starts hidden, so it is not
    // drawn with the widget.
    CToolTipHelperWidget* tip = Find<CToolTipHelperWidget>(*p, "ToolTipHelperWidget");
    ASSERT_TRUE(tip);
    EXPECT_EQ(tip->GetText(), L"hello");
    EXPECT_TRUE(tip->GetFlags() & CBaseWidget::FlagHidden);
    EXPECT_EQ(tip->GetAnchors(), 15);
    EXPECT_EQ(Find<CProbeWidget>(*root, "q")->GetColor(), Color(255, 255, 255, 255));
}

// Each key is read on its own: a bad value is logged and skipped, while the valid y still arrives.
// Text with a trailing letter ("9x") and numbers beyond the range ("1e999") count as bad too.
TEST(WidgetTemplates, NumbersThatAreNotNumbersAreLoggedAndKeepTheDefault)
{
    // Must exist before BuildRoot, because the messages are written while the tree is loading.
    CLogCapture log;
    RootPtr root = BuildRoot(R"(<w><probe_widget id="p" x="abc" y="7" layer="top" width="1e999" height="9x"/></w>)",
                             false);
    CProbeWidget* p = Find<CProbeWidget>(*root, "p");
    ASSERT_TRUE(p);
    EXPECT_FLOAT_EQ(p->GetOffset().X, 0);
    EXPECT_FLOAT_EQ(p->GetOffset().Y, 7);
    EXPECT_EQ(p->GetLayer(), 1u) << "LayerTop from the constructor, then the front-most rule";
    EXPECT_EQ(p->GetSize(), Vector<float>(0, 0));
    EXPECT_TRUE(log.Contains("value \"abc\" of \"x\" is not a number"));
    EXPECT_TRUE(log.Contains("value \"top\" of \"layer\""));
    EXPECT_TRUE(log.Contains("value \"1e999\" of \"width\""));
    EXPECT_TRUE(log.Contains("value \"9x\" of \"height\""));
}

// A plain number is split into four bytes: 16711680 is 0x00FF0000, so red is 255 and alpha 0.
// After "#" the components are read one by one, with 0 for missing ones; 010 is octal 8, and 65537
// keeps its low 16 bits, which is 1.
TEST(WidgetTemplates, ColorValues)
{
    struct Case
    {
        const char* text;
        Color expected; // alpha, red, green, blue
    } cases[] = {
        {"", Color(0, 0, 0, 0)},
        {"-1", Color(255, 255, 255, 255)},
        {"16711680", Color(0, 255, 0, 0)},
        {"  -16777216", Color(255, 0, 0, 0)},
        // The unsigned text of a colour reads like its signed text, as in the
        // font, particle and clip files; what is no 32-bit number is refused.
        {"4294967295", Color(255, 255, 255, 255)},
        {"2147483648", Color(128, 0, 0, 0)},
        {"99999999999", Color(0, 0, 0, 0)},
        {"4294967296", Color(0, 0, 0, 0)},
        {"255abc", Color(0, 0, 0, 0)},
        {"#255 1 2 3", Color(255, 1, 2, 3)},
        {"#0x80 0xff 010 7", Color(128, 255, 8, 7)},
        {"#300 -5", Color(300, -5, 0, 0)}, // not clamped
        {"#65537", Color(1, 0, 0, 0)},     // low 16 bits
        {"#", Color(0, 0, 0, 0)},
    };
    for (const Case& c : cases)
    {
        // A new group for each case keeps the value of an earlier case from being found instead.
        qv::core::CSettingsGroup g;
        g.AddValue("color", c.text);
        EXPECT_EQ(GetColorValue(g, "color"), c.expected) << c.text;
    }
    // A missing key gives the same all-zero colour as an empty text, so callers cannot tell the
    // two apart by the result.
    EXPECT_EQ(GetColorValue(qv::core::CSettingsGroup::Empty(), "color"), Color(0, 0, 0, 0));
}

// A named_object is a wrapper: the result is the element inside it, not the wrapper itself. A
// plain child with the wanted name is used when no wrapper carries that name.
TEST(WidgetTemplates, NamedOrChildPrefersTheNamedEntry)
{
    auto doc = ParseXml("<t>"
                        "<insets v=\"plain\"/>"
                        "<named_object name=\"insets\"><box v=\"named\"/></named_object>"
                        "<strings v=\"only plain\"/>"
                        "<named_object name=\"only_named\"><s v=\"only named\"/></named_object>"
                        "</t>");
    const qv::core::CSettingsGroup& t = doc->GetFirstChild();
    const struct
    {
        const char* name;
        const char* value; // null: none found
    } cases[] = {{"insets", "named"}, {"strings", "only plain"}, {"only_named", "only named"}, {"absent", nullptr}};
    for (const auto& c : cases)
    {
        const qv::core::CSettingsGroup* g = NamedOrChild(t, c.name);
        // The missing case has to be tested for null before GetValue is called, and callers of
        // NamedOrChild have the same duty.
        if (!c.value)
            EXPECT_EQ(g, nullptr) << c.name;
        else if (!g)
            ADD_FAILURE() << c.name << " not found";
        else
            EXPECT_EQ(g->GetValue("v"), c.value) << c.name;
    }
}

// The attribute's name doubles as the element name to search for, and its value is compared with
// the id. That is why e1 gets the button template and not the label template with the same id.
TEST(WidgetTemplates, FindTemplateByTheElementsAttribute)
{
    auto doc = ParseXml("<d>"
                        "<templates>"
                        "<button_template v=\"no id\"/>"
                        "<button_template id=\"\" v=\"empty id\"/>"
                        "<button_template id=\"big\" v=\"big\"/>"
                        "<label_template id=\"big\" v=\"other kind\"/>"
                        "</templates>"
                        "<e1 button_template=\"big\"/><e2/><e3 button_template=\"none\"/><e4 button_template=\"\"/>"
                        "</d>");
    const qv::core::CSettingsGroup& d = doc->GetFirstChild();
    const qv::core::CSettingsGroup& templates = d.GetChild("templates");
    const struct
    {
        const char* element;
        // e2 has no attribute and gets the empty group. The empty attribute of e4 does match an
        // empty id, but passes over the first template, which has no id at all.
        const char* value; // "": the empty group
    } cases[] = {{"e1", "big"}, {"e2", ""}, {"e3", ""}, {"e4", "empty id"}};
    for (const auto& c : cases)
    {
        // The result is a reference even when nothing fits, so no null check is needed here;
        // GetValue on the empty group gives an empty text.
        const qv::core::CSettingsGroup& t = FindTemplate(d.GetChild(c.element), templates, "button_template");
        EXPECT_EQ(t.GetValue("v"), c.value) << c.element;
    }
}
