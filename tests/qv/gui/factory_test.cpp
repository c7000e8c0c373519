// The widget factory: registration order and uniqueness, lookups, creation.
#include <gtest/gtest.h>

#include "GuiTestSupport.h"
#include "qv/gui/EffectFactory.h"
#include "qv/gui/LabelWidget.h"
#include "qv/gui/WidgetFactory.h"
#include "support/RegistryReset.h"

using namespace qv::gui;
using namespace qv::gui::test;

TEST(WidgetFactory, StandardKindsAreFoundAndNamesAreExact)
{
    RegisterStandardWidgets();
    CWidgetFactory& f = CWidgetFactory::Instance();
    EXPECT_NE(f.Find("label_widget"), f.End());
    // Neither a prefix of a registered name nor a longer name that contains it may match.
    EXPECT_EQ(f.Find("label"), f.End());
    EXPECT_EQ(f.Find("label_widgets"), f.End());
    EXPECT_EQ(f.Find("vbox"), f.End());
    WidgetPtr w = f.Create("label_widget");
    ASSERT_TRUE(w);
    EXPECT_TRUE(dynamic_cast<CLabelWidget*>(w.get()));
    EXPECT_EQ(w->GetLayer(), 0u);
    EXPECT_EQ(w->GetBroadcastMask(), 0);
    EXPECT_TRUE(w->GetId().empty());
}

TEST(WidgetFactory, FirstRegistrationWinsAndEntriesStaySorted)
{
    RegisterTestWidgets();
    CWidgetFactory& f = CWidgetFactory::Instance();
    // A name that is taken is refused and its creator stays, which the cast below confirms: the
    // result is still a label, not a probe. An empty creator is refused as well.
    EXPECT_FALSE(f.Register("label_widget", [] { return new CProbeWidget(); }));
    EXPECT_FALSE(f.Register("zzz_widget", CWidgetFactory::Creator()));
    EXPECT_TRUE(dynamic_cast<CLabelWidget*>(f.Create("label_widget").get()));
    EXPECT_TRUE(f.Register("aaa_test_widget", [] { return new CProbeWidget(); }));
    const auto& entries = f.GetEntries();
    // Strictly less than the next key, so the loop checks for duplicates as well as for order.
    for (size_t i = 1; i < entries.size(); ++i)
        EXPECT_LT(entries[i - 1].Key.Compare(entries[i].Key), 0);
}

TEST(WidgetFactory, UnknownNameAnswersNullAndLogsWhileTemplatesSkipIt)
{
    CLogCapture log;
    EXPECT_FALSE(CWidgetFactory::Instance().Create("no_such_widget"));
    EXPECT_TRUE(log.Contains("unknown widget type \"no_such_widget\""));

    CLogCapture quiet;
    // The unknown element is dropped and its sibling still loads, which leaves one widget under
    // the root.
    auto root = BuildRoot(R"(<w><no_such_widget id="x"/><probe_widget id="p"/></w>)");
    EXPECT_EQ(root->GetWidgets().size(), 1u);
    EXPECT_TRUE(quiet.Lines.empty()) << "the template loader skips unknown names silently";
}

TEST(FactoryReset, RegistrationsEndWithTheTestThatMadeThem)
{
    // The listener every test program runs with, driven by hand around
    // registrations of this test.
    CWidgetFactory& widgets = CWidgetFactory::Instance();
    CEffectFactory& effects = CEffectFactory::Instance();
    RegisterStandardWidgets();
    // Counted after the standard kinds are registered and before the listener starts, so it
    // describes the state that the listener has to bring back.
    const size_t standard = widgets.GetEntries().size();
    qvtest::CRegistryReset reset;
    // Everything registered by now counts as the baseline; the changes below must come after this
    // call to be undone.
    reset.OnTestProgramStart(*::testing::UnitTest::GetInstance());

    EXPECT_TRUE(widgets.Register("aaa_leftover_widget", [] { return new CProbeWidget(); }));
    EXPECT_TRUE(effects.Register(L"leftover_effect", [] { return new CEffect(); }));
    // One widget added and one removed leave the entry count at its old value. The size check at
    // the end would therefore pass even without a reset, and the lookups by name are what prove
    // it.
    EXPECT_TRUE(widgets.Unregister("label_widget"));
    // Called by hand in the middle of the test, so that its effect can be checked here.
    reset.OnTestEnd(*::testing::UnitTest::GetInstance()->current_test_info());

    EXPECT_EQ(widgets.Find("aaa_leftover_widget"), widgets.End());
    EXPECT_EQ(effects.Find(L"leftover_effect"), effects.End());
    EXPECT_NE(widgets.Find("label_widget"), widgets.End()) << "what was there before comes back";
    EXPECT_EQ(widgets.GetEntries().size(), standard);
}
