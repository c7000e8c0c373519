#pragma once
// Shared pieces of the window, widget-manager, cursor and Lua-handler tests:
// an application on the fake platform and recording hooks (so windows find
// their platform, virtual screen and top window), and a widget that records
// every input event that reaches it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "GuiTestSupport.h"
#include "qv/core/Application.h"
#include "qv/gui/BaseWindow.h"
#include "qv/gui/WidgetFactory.h"
#include "qv/gui/WidgetManager.h"
#include "qv/gui/Window.h"
#include "support/FakePlatform.h"
#include "support/TempFolder.h"

namespace qv::gui::test {

/// Every event that reaches a recorder, as "id:event args" (" b" for broadcast).
inline std::vector<std::string>& Events()
{
    static std::vector<std::string> events;
    return events;
}

class CRecorder final : public CWidget
{
public:
    CRecorder() : CWidget(qv::StringA88(), 0, 0) {}
    CRecorder(const char* id, int mask) : CWidget(id, 0, mask) {}

    bool OnChar(int c, int s, int /*e*/, bool b) override { return Rec("char " + std::to_string(c) + " " + std::to_string(s), b, Answer); }
    bool OnKeyDown(int k, int s, int /*e*/, bool b) override { return Rec("keydown " + std::to_string(k) + " " + std::to_string(s), b, Answer); }
    bool OnKeyUp(int k, int /*s*/, int /*e*/, bool b) override { return Rec("keyup " + std::to_string(k), b, Answer); }
    bool OnMouseMove(const qv::misc::Vector<int>& p, int s, bool b) override
    {
        Rec("move " + P(p), b, false);
        return CWidget::OnMouseMove(p, s, b); // tool-tip helpers inside get it too
    }
    bool OnMouseDown(const qv::misc::Vector<int>& p, MouseButtons btn, int /*s*/, bool b) override
    {
        const bool r = Rec("down " + P(p) + " " + std::to_string(btn), b, Answer);
        if (!b && ActionOnDown)
            OnChildAction(ActionOnDown, this);
        return r;
    }
    bool OnMouseUp(const qv::misc::Vector<int>& p, MouseButtons btn, int /*s*/, bool b) override { return Rec("up " + P(p) + " " + std::to_string(btn), b, Answer); }
    bool OnMouseWheel(const qv::misc::Vector<int>& p, int d, int /*s*/, bool b) override { return Rec("wheel " + P(p) + " " + std::to_string(d), b, Answer); }
    void SetFocused(bool f) override
    {
        Events().push_back(GetId().str() + (f ? ":focus" : ":blur"));
        CWidget::SetFocused(f);
    }
    void Load(const qv::core::CSettingsGroup& element, const qv::core::CSettingsGroup& templates) override
    {
        CWidget::Load(element, templates);
        if (element.IsValue("mask"))
            m_BroadcastMask = std::stoi(element.GetValue("mask"));
        if (element.IsValue("action"))
        {
            m_Action = element.GetValue("action");
            ActionOnDown = m_Action.c_str();
        }
    }

    bool Answer = true;
    const char* ActionOnDown = nullptr;

private:
    static std::string P(const qv::misc::Vector<int>& p) { return std::to_string(p.X) + " " + std::to_string(p.Y); }
    bool Rec(const std::string& what, bool b, bool answer)
    {
        Events().push_back(GetId().str() + ":" + what + (b ? " b" : ""));
        return b ? false : answer;
    }
    std::string m_Action;
};

inline void RegisterWindowTestWidgets()
{
    RegisterTestWidgets();
    CWidgetFactory::Instance().Register("recorder_widget", [] { return new CRecorder(); });
}

/// An application on the fake platform with recording hooks. The recording
/// hooks do not drive the widget manager: tests call it directly.
class AppFixture : public ::testing::Test
{
protected:
    AppFixture()
        : m_DataEnv("QV_DATA_DIR", m_Dir.Path()), m_XdgEnv("XDG_DATA_HOME", m_Dir.Path() + "/xdg")
    {
        auto hooks = std::make_unique<qvtest::CRecordingHooks>(Log);
        Hooks = hooks.get();
        App = std::make_unique<qv::core::CApplication>(std::move(hooks));
        App->SetSystemIntegration(&Platform);
        RegisterWindowTestWidgets();
        Events().clear();
    }
    ~AppFixture() override
    {
        App->GetWidgetManager().Clear();
        App.reset();
    }

    CWidgetManager& Manager() { return App->GetWidgetManager(); }

    /// Makes the window the main window now (switch at an Update).
    void Show(const BaseWindowPtr& w)
    {
        Manager().SetMainWindow(w);
        Manager().Update();
    }

    qvtest::RestoreWorkingDirectory m_Cwd;
    qvtest::CTempDir m_Dir;
    qvtest::CScopedEnv m_DataEnv;
    qvtest::CScopedEnv m_XdgEnv;
    std::shared_ptr<qvtest::CallLog> Log = std::make_shared<qvtest::CallLog>();
    qvtest::CFakePlatform Platform{Log};
    qvtest::CRecordingHooks* Hooks = nullptr;
    std::unique_ptr<qv::core::CApplication> App;
};

/// Parses `<doc><window .../><templates>...</templates></doc>`-style text and
/// loads a CWindow from the first element with the "templates" child group.
inline WindowPtr LoadWindow(const std::string& xml, std::unique_ptr<qv::core::CSettings>* keep = nullptr)
{
    std::unique_ptr<qv::core::CSettings> doc = ParseXml("<doc>" + xml + "</doc>");
    const qv::core::CSettingsGroup& top = doc->GetFirstChild();
    WindowPtr w(new CWindow());
    w->Load(top.GetFirstChild(), top.GetChild("templates"));
    w->UpdateLayout();
    if (keep)
        *keep = std::move(doc);
    return w;
}

} // namespace qv::gui::test
