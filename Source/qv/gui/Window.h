#pragma once
// The window screens and dialogs are made of. Loaded from a window template
// (background picture, open and close sounds, show and hide effects, tile
// steps, tool-tip look); it can be dragged with the mouse, shows the tool tips
// of the tool-tip helpers inside it, and hands its input handlers, its drawing
// and updating hooks and its children's actions to Lua functions (WindowLua.cpp).
//
// Element keys: "window_template", "lua", "on_action_script",
// "lua_overload_table", "moveable". Template keys: "open_sound",
// "close_sound", "show_effect", "hide_effect", "tile_step_x", "tile_step_y",
// child "insets", "background", "label_template", "tool_tip_background",
// child "tool_tip_background_insets", "label_justification",
// "multi_string_flag", "label_width", "tool_tip_color", "tool_tip_bkcolor".
#include <cstdint>
#include <string>

#include "qv/graphics/Image.h"
#include "qv/gui/BaseWindow.h"
#include "qv/gui/Insets.h"
#include "qv/gui/LabelWidget.h"
#include "qv/gui/LuaHandlers.h"
#include "qv/gui/ImageWidget.h"
#include "qv/misc/String.h"

namespace qv {
namespace lua {
class CLua;
}
namespace gui {

class CWindow;
typedef boost::intrusive_ptr<CWindow> WindowPtr;
typedef boost::intrusive_ptr<CImageWidget> ImageWidgetPtr;

/// When the group has `key`, out becomes its value; otherwise out stays.
void GetOptionalStringValue(const qv::core::CSettingsGroup& group, const char* key, std::string& out);

class CWindow : public CBaseWindow
{
public:
    /// Empty id.
    CWindow();
    /// A window sized by its background picture (empty background id).
    CWindow(const qv::graphics::CImage& background, const qv::StringA88& id);
    ~CWindow() override;

    // --- template and size ---
    void Load(const qv::core::CSettingsGroup& element, const qv::core::CSettingsGroup& templates) override;
    /// The base size, then rounded up to whole tile steps beyond two thirds of
    /// the background picture.
    void SetSize(float w, float h) override;
    /// The background texture's size; (0, 0) without one.
    qv::misc::Vector<float> GetPreferredSize() override;

    // --- opening and closing ---
    /// Open sound; the show effect on the first opening only.
    void OnOpen() override;
    /// Close sound; the hide effect on the first closing only. True.
    bool OnClose() override;

    // --- input (Lua handler or the CBaseWindow one; dragging around the mouse) ---
    bool OnChar(int character, int keyboardState, int extra, bool broadcast) override;
    bool OnKeyDown(int keyCode, int keyboardState, int extra, bool broadcast) override;
    bool OnKeyUp(int keyCode, int keyboardState, int extra, bool broadcast) override;
    bool OnMouseMove(const qv::misc::Vector<int>& point, int keyboardState, bool broadcast) override;
    bool OnMouseDown(const qv::misc::Vector<int>& point, MouseButtons button, int keyboardState,
                     bool broadcast) override;
    bool OnMouseUp(const qv::misc::Vector<int>& point, MouseButtons button, int keyboardState, bool broadcast) override;
    bool OnDoubleClick(const qv::misc::Vector<int>& point, int keyboardState, bool broadcast) override;
    bool OnMouseWheel(const qv::misc::Vector<int>& point, int delta, int keyboardState, bool broadcast) override;
    /// To the table's "OnChildAction", or the action script; goes no further.
    void OnChildAction(const char* action, CWidget* sender) override;

    /// Lua "DoDraw" first, then the window, then the tool tip on top.
    void DoDraw(qv::graphics::CRenderer* renderer) override;
    /// Lua "DoUpdate" first, then the tool-tip background, then the child window.
    void DoUpdate() override;

    // --- default handlers for scripts ---
    bool SuperOnChar(int character, int keyboardState, int extra, bool broadcast);
    bool SuperOnKeyDown(int keyCode, int keyboardState, int extra, bool broadcast);
    bool SuperOnKeyUp(int keyCode, int keyboardState, int extra, bool broadcast);
    bool SuperOnMouseMove(const qv::misc::Vector<int>& point, int keyboardState, bool broadcast);
    bool SuperOnMouseDown(const qv::misc::Vector<int>& point, int button, int keyboardState, bool broadcast);
    bool SuperOnMouseUp(const qv::misc::Vector<int>& point, int button, int keyboardState, bool broadcast);
    bool SuperOnDoubleClick(const qv::misc::Vector<int>& point, int keyboardState, bool broadcast);
    bool SuperOnMouseWheel(const qv::misc::Vector<int>& point, int delta, int keyboardState, bool broadcast);
    void SuperOnChildAction(const char* action, CWidget* sender);

    // --- dragging ---
    void SetCanDrag(bool canDrag) { m_CanDrag = canDrag; }
    bool IsCanDrag() const { return m_CanDrag; }
    bool IsDragging() const { return m_Dragging; }

    // --- tool tips ---
    /// Shows the text centred horizontally on `point` (window coordinates),
    /// kept inside the window. Nothing without a tool-tip label.
    void ShowToolTip(const qv::misc::Vector<int>& point, const std::wstring& text);
    void HideToolTip();
    CLabelWidget* GetToolTipLabel() const { return m_ToolTipLabel.get(); }
    CImageWidget* GetToolTipBackground() const { return m_ToolTipBackground.get(); }

    // --- Lua ---
    /// A state C++ gives the window (its owner keeps it alive while the window
    /// runs its handlers); a window loaded from a template finds the state its
    /// template names by that name at each use instead.
    void SetLua(qv::lua::CLua* lua);
    /// The state the handlers run in; null once the named state is gone.
    qv::lua::CLua* GetLua() const;
    /// Sets the table name and forgets every cached lookup.
    void SetLuaOverloadTable(const std::string& table) { m_Handlers.SetTable(table); }
    const std::string& GetLuaOverloadTable() const { return m_Handlers.GetTable(); }
    void SetActionScript(const std::string& script) { m_ActionScript = script; }
    const std::string& GetActionScript() const { return m_ActionScript; }
    uint8_t GetHandlerCache(CLuaHandlers::Handler h) const { return m_Handlers.GetCacheState(h); }
    /// The full Lua name of a handler: "<overload table>.<handler name>".
    std::string GetHandlerPath(CLuaHandlers::Handler h) const { return m_Handlers.GetPath(h); }

    CImageWidget* GetBackground() const { return m_Background.get(); }
    const std::wstring& GetShowEffect() const { return m_ShowEffect; }
    const std::wstring& GetHideEffect() const { return m_HideEffect; }
    const qv::StringA88& GetOpenSound() const { return m_OpenSound; }
    const qv::StringA88& GetCloseSound() const { return m_CloseSound; }
    int GetTileStepX() const { return m_TileStepX; }
    int GetTileStepY() const { return m_TileStepY; }
    const IntInsets& GetToolTipInsets() const { return m_ToolTipInsets; }

private:
    /// Background from the image: sized to it, anchored on all sides, a box
    /// image with whole-pixel placement, behind every other child.
    void AttachBackground(const ImageWidgetPtr& background);

    /// Calls the handler's Lua function with the window and `args`; R() when
    /// the call fails (reported).
    template <class R, class... A>
    R CallLua(CLuaHandlers::Handler handler, const A&... args);

    // The handler proper: Lua or the CBaseWindow handler.
    bool HandleMouseMove(const qv::misc::Vector<int>& point, int keyboardState, bool broadcast);
    bool HandleMouseDown(const qv::misc::Vector<int>& point, MouseButtons button, int keyboardState, bool broadcast);
    bool HandleMouseUp(const qv::misc::Vector<int>& point, MouseButtons button, int keyboardState, bool broadcast);

    /// True when the handler is a function of the window's current state.
    bool HasHandler(CLuaHandlers::Handler handler) const;
    // Looked up again when the named state is not the one the lookups were
    // cached for (see GetLua).
    mutable CLuaHandlers m_Handlers;
    std::string m_LuaId;
    std::string m_ActionScript;
    ImageWidgetPtr m_Background;
    ImageWidgetPtr m_ToolTipBackground;
    IntInsets m_ToolTipInsets;
    boost::intrusive_ptr<CLabelWidget> m_ToolTipLabel;
    bool m_CanDrag = true;
    bool m_Dragging = false;
    qv::misc::Vector<float> m_DragAnchor;
    std::wstring m_ShowEffect;
    std::wstring m_HideEffect;
    qv::StringA88 m_OpenSound;
    qv::StringA88 m_CloseSound;
    int m_TileStepX = 0;
    int m_TileStepY = 0;
};

} // namespace gui
} // namespace qv
