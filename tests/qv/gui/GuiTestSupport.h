#pragma once
// Shared pieces of the GUI tests: a test root standing in for a window, a probe
// widget that records what reaches it, XML loading and log capture.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "qv/core/Settings.h"
#include "qv/gui/BaseWidget.h"
#include "qv/gui/Widget.h"

namespace qv::gui::test {

/// A window stand-in: the root of a test tree. Records actions and focus requests.
class CTestRoot final : public CBaseWidget
{
public:
    CTestRoot() : CBaseWidget("root") {}
    qv::misc::Vector<float> GetAbsPos(bool throughWindows) const override
    {
        return throughWindows ? m_Offset : qv::misc::Vector<float>();
    }
    void SetChildFocused(CWidget* w) override { Focused = w; }
    void OnChildAction(const char* action, CWidget* sender) override { Actions.emplace_back(action, sender); }

    CWidget* Focused = nullptr;
    std::vector<std::pair<std::string, CWidget*>> Actions;
};

/// Everything that reaches a probe widget, as "id:event x y" lines.
std::vector<std::string>& Journal();

/// A widget that records its input, updates and drawing. Factory name "probe_widget".
class CProbeWidget final : public CWidget
{
public:
    CProbeWidget() : CWidget(qv::StringA88(), 0, 0) {}
    CProbeWidget(const char* id, uint32_t layer, int mask) : CWidget(id, layer, mask) {}

    bool OnMouseDown(const qv::misc::Vector<int>& p, MouseButtons b, int state, bool broadcast) override;
    bool OnMouseUp(const qv::misc::Vector<int>& p, MouseButtons b, int state, bool broadcast) override;
    bool OnMouseMove(const qv::misc::Vector<int>& p, int state, bool broadcast) override;
    bool OnKeyDown(int key, int state, int extra, bool broadcast) override;
    void DoUpdate() override { ++DoUpdates; }
    void DoDraw(qv::graphics::CRenderer* renderer) override;
    void OnHiddenChanged(bool hidden) override { Journal().push_back(Id() + ":hidden " + std::to_string(hidden)); }
    void OnDisabledChanged(bool d) override { Journal().push_back(Id() + ":disabled " + std::to_string(d)); }
    void Load(const qv::core::CSettingsGroup& element, const qv::core::CSettingsGroup& templates) override;

    std::string Id() const { return GetId().str(); }

    bool TakesMouse = true; ///< answer of the normal-pass mouse handlers ("takes" key)
    int DoUpdates = 0;
};

/// Registers "probe_widget" and the standard kinds (once).
void RegisterTestWidgets();

/// Parses XML text; the document's root element is GetFirstChild().
std::unique_ptr<qv::core::CSettings> ParseXml(const std::string& xml);

/// Builds a test root from the first element of `xml` (templates from the
/// element named "templates" when present) and runs UpdateLayout.
boost::intrusive_ptr<CTestRoot> BuildRoot(const std::string& xml, bool layout = true);

/// Typed child lookup (recursive).
template <typename T = CWidget>
T* Find(const CBaseWidget& root, const char* id)
{
    WidgetPtr w = root.GetWidget(id, true);
    return dynamic_cast<T*>(w.get());
}

/// Collects log lines while alive.
class CLogCapture
{
public:
    CLogCapture();
    ~CLogCapture();
    bool Contains(const std::string& text) const;
    std::vector<std::string> Lines;
};

} // namespace qv::gui::test
