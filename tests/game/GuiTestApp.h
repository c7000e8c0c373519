#pragma once
// The game's GUI tests: an application on the fake platform (its widget
// manager, and the platform calls such as the modal loop recorded in Log)
// with the standard widget kinds, and windows loaded from template text.
#include <memory>
#include <string>

#include "game/screens/GameWidgets.h"
#include "qv/core/Application.h"
#include "qv/core/Settings.h"
#include "qv/gui/WidgetFactory.h"
#include "qv/gui/WidgetManager.h"
#include "qv/gui/Window.h"
#include "support/FakePlatform.h"
#include "support/TempFolder.h"

namespace gametest {

/// Loads `window` from the text of one window element (its templates empty);
/// the game's widget kinds are registered first, as the game does at start-up.
/// The settings tree is returned: widgets may keep reading it.
inline std::unique_ptr<qv::core::CSettings> LoadWindow(qv::gui::CWindow& window, const std::string& element)
{
    kd::RegisterGameWidgets();
    auto doc = std::make_unique<qv::core::CSettings>();
    doc->LoadXmlFromString("<?xml version=\"1.0\" encoding=\"utf-8\"?><doc>" + element + "<templates/></doc>");
    const qv::core::CSettingsGroup& top = doc->GetFirstChild();
    window.Load(top.GetFirstChild(), top.GetChild("templates"));
    return doc;
}

class GuiTestApp
{
public:
    GuiTestApp() : m_DataEnv("QV_DATA_DIR", m_Dir.Path()), m_XdgEnv("XDG_DATA_HOME", m_Dir.Path() + "/xdg")
    {
        App = std::make_unique<qv::core::CApplication>(std::make_unique<qvtest::CRecordingHooks>(Log));
        App->SetSystemIntegration(&Platform);
        qv::gui::RegisterStandardWidgets();
    }
    ~GuiTestApp()
    {
        App->GetWidgetManager().Clear();
        App.reset();
    }
    GuiTestApp(const GuiTestApp&) = delete;
    GuiTestApp& operator=(const GuiTestApp&) = delete;

    qv::gui::CWidgetManager& Manager() { return App->GetWidgetManager(); }

private:
    qvtest::RestoreWorkingDirectory m_Cwd;
    qvtest::CTempDir m_Dir;
    qvtest::CScopedEnv m_DataEnv;
    qvtest::CScopedEnv m_XdgEnv;

public:
    std::shared_ptr<qvtest::CallLog> Log = std::make_shared<qvtest::CallLog>();
    qvtest::CFakePlatform Platform{Log};
    std::unique_ptr<qv::core::CApplication> App;
};

} // namespace gametest
