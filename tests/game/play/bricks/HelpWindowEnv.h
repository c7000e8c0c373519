#pragma once
// What a help bubble needs to open: an application with a main window (the
// top window) and a current profile that shows bubble help. While the
// application lives, the game reads the application's property tree, so the
// constants and the groups a test needs are installed there: the given ones
// and the "GUI" windows of tests/game/fixtures/help_gui.xml.
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "GameTestEnv.h"
#include "GameplayFixture.h"
#include "game/services/Profiles.h"
#include "game/play/world/BubbleHelpWindow.h"
#include "qv/core/Application.h"
#include "qv/gui/LabelWidget.h"
#include "qv/gui/WidgetFactory.h"
#include "qv/gui/WidgetManager.h"
#include "qv/gui/Window.h"
#include "qv/misc/StringUtils.h"
#include "support/FakePlatform.h"
#include "support/TempFolder.h"

namespace gametest {

class HelpWindowEnv
{
public:
    /// `constants`: the inner text of "Constants"; `groups`: (root, fixture file) pairs.
    HelpWindowEnv(const std::string& constants, std::initializer_list<std::pair<const char*, const char*>> groups)
        : m_App(std::make_unique<qvtest::CRecordingHooks>(std::make_shared<qvtest::CallLog>())),
          Main(new qv::gui::CWindow())
    {
        m_App.SetMainWindow(Main);
        m_App.GetWidgetManager().Update();
        // The recording hooks leave the widget kinds out; the bubble's label needs them.
        qv::gui::RegisterStandardWidgets();
        InstallConstants(constants);
        for (const auto& group : groups)
            m_Groups.push_back(std::make_unique<ScopedGroup>(group.first, group.second));
        m_Groups.push_back(std::make_unique<ScopedGroup>("GUI", "help_gui.xml"));
        // The bubble-help actions come from the constants.
        kd::CProfileManager& profiles = kd::CProfileManager::Instance();
        profiles.SetFolder(qv::misc::ConvertUtf8ToWide(m_Tmp.Path()));
        profiles.Load();
        profiles.CreateProfile(L"anna", true);
    }
    ~HelpWindowEnv()
    {
        kd::CProfileManager::Instance().Clear();
        m_Groups.clear();
    }
    HelpWindowEnv(const HelpWindowEnv&) = delete;
    HelpWindowEnv& operator=(const HelpWindowEnv&) = delete;

    kd::CProfile& Profile() { return *kd::CProfileManager::Instance().GetCurrentProfile(); }
    /// The bubble open over the main window; null when none is.
    kd::CBubbleHelpWindow* Bubble() const
    {
        return dynamic_cast<kd::CBubbleHelpWindow*>(Main->GetChildWindow().get());
    }
    /// Closes the open bubble.
    void CloseBubble() { Main->RemoveChildWindow(); }

private:
    qvtest::TempFolder m_Tmp;
    qv::core::CApplication m_App;
    std::vector<std::unique_ptr<ScopedGroup>> m_Groups;

public:
    qv::gui::WindowPtr Main;
};

} // namespace gametest
