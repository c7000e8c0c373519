#pragma once
// What the GUI asks of the application that runs it: the platform object, the
// active flag, the virtual screen, settings, the renderer and the innermost
// window. The application implements it and is the current host while it
// lives; tests can install their own.
#include <boost/intrusive_ptr.hpp>

#include <string>

namespace qv { namespace core { class CSystemIntegration; } }
namespace qv { namespace graphics { class CRenderer; } }

namespace qv { namespace gui {

class CBaseWindow;

class CGuiHost
{
public:
    /// The current host (null when no application runs).
    static CGuiHost* GetCurrent();
    /// Makes `host` current (null: none).
    static void SetCurrent(CGuiHost* host);

    /// The platform object (null before one is set).
    virtual core::CSystemIntegration* GetSystemIntegration() const = 0;
    /// True while the application is active and not minimised.
    virtual bool IsActive() const = 0;
    /// Size of the virtual screen in virtual units.
    virtual void GetSourceResolution(unsigned* width, unsigned* height) = 0;
    /// A value of the settings tree; false when the key is absent.
    virtual bool GetSetting(const char* group, const char* key, std::string* value) = 0;
    virtual graphics::CRenderer& GetRenderer() = 0;
    /// From the main window down through each child window: the innermost.
    virtual boost::intrusive_ptr<CBaseWindow> GetTopWindow() const = 0;

protected:
    ~CGuiHost() = default;
};

}} // namespace qv::gui
