#pragma once
// The program's first window. Building it runs the application's loading;
// once the application runs it shows the start-up pictures (CBranch) and,
// when they end, removes itself and starts the main script.
#include <boost/intrusive_ptr.hpp>

#include "game/screens/LogoWidget.h"
#include "qv/gui/Window.h"

namespace kd {

class CLoadWindow : public qv::gui::CWindow
{
public:
    /// An empty window; runs the application's Load before returning.
    CLoadWindow();
    ~CLoadWindow() override;

    /// The window's template, then the colour (0, 0, 0, 0): the window itself
    /// is invisible, the pictures draw themselves opaque.
    void Load(const qv::core::CSettingsGroup& element, const qv::core::CSettingsGroup& templates) override;
    /// Starts the pictures once the application runs; when they are finished
    /// the window marks itself dead and the main script runs.
    void DoUpdate() override;

    CBranch* GetLogo() const { return m_Logo.get(); }

private:
    boost::intrusive_ptr<CBranch> m_Logo;
    bool m_Started = false;
};

} // namespace kd
