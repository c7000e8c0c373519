/*
 * Probe widgets write one text line per input or draw event into a journal shared by the whole
 * process, then hand the event on to CWidget, so a test can compare the order in which a tree was
 * reached. Trees come from XML text: BuildRoot registers the widget kinds, parses, loads and
 * optionally lays out. Since the journal outlives each test, a test that compares it must clear it
 * first. Log capture is separate and works through the log's observer.
 */
#include "GuiTestSupport.h"

#include "qv/diag/Log.h"
#include "qv/graphics/Renderer.h"
#include "qv/gui/WidgetFactory.h"

namespace qv::gui::test {

std::vector<std::string>& Journal()
{
    static std::vector<std::string> journal;
    return journal;
}

namespace {

std::string Point(const qv::misc::Vector<int>& p)
{
    return std::to_string(p.X) + " " + std::to_string(p.Y);
}

std::string Pass(bool broadcast)
{
    return broadcast ? " b" : "";
}

} // namespace

bool CProbeWidget::OnMouseDown(const qv::misc::Vector<int>& p, MouseButtons b, int state, bool broadcast)
{
    // Written before the base call, so this entry precedes any that the base call causes. Probe
    // "a" hit at (5, 7) in the broadcast pass gives "a:down 5 7 b".
    Journal().push_back(Id() + ":down " + Point(p) + Pass(broadcast));
    const bool below = CWidget::OnMouseDown(p, b, state, broadcast);
    // TakesMouse counts in the normal pass only; a broadcast returns just what the base handler
    // answered.
    return below || (!broadcast && TakesMouse);
}

bool CProbeWidget::OnMouseUp(const qv::misc::Vector<int>& p, MouseButtons b, int state, bool broadcast)
{
    Journal().push_back(Id() + ":up " + Point(p) + Pass(broadcast));
    const bool below = CWidget::OnMouseUp(p, b, state, broadcast);
    return below || (!broadcast && TakesMouse);
}

bool CProbeWidget::OnMouseMove(const qv::misc::Vector<int>& p, int state, bool broadcast)
{
    Journal().push_back(Id() + ":move " + Point(p) + Pass(broadcast));
    const bool below = CWidget::OnMouseMove(p, state, broadcast);
    return below || (!broadcast && TakesMouse);
}

bool CProbeWidget::OnKeyDown(int key, int state, int extra, bool broadcast)
{
    Journal().push_back(Id() + ":key " + std::to_string(key) + Pass(broadcast));
    CWidget::OnKeyDown(key, state, extra, broadcast);
    // Unlike the mouse handlers, this claims the key in both passes and drops the base result.
    return true;
}

void CProbeWidget::DoDraw(qv::graphics::CRenderer* renderer)
{
    Journal().push_back(Id() + ":draw");
    // A one-unit marker at the widget's origin, so tests can read where it landed.
    renderer->RenderFilledPoly4(qv::misc::Poly<4>(qv::misc::Vector<float>(0, 0), qv::misc::Vector<float>(1, 0),
                                                  qv::misc::Vector<float>(1, 1), qv::misc::Vector<float>(0, 1)),
                                qv::graphics::Color());
    CWidget::DoDraw(renderer);
}

void CProbeWidget::Load(const qv::core::CSettingsGroup& element, const qv::core::CSettingsGroup& templates)
{
    CWidget::Load(element, templates);
    if (element.IsValue("mask"))
        m_BroadcastMask = std::stoi(element.GetValue("mask"));
    // Only the exact text "true" keeps the probe taking the mouse; "1" turns it off, and a missing
    // key leaves the default of true.
    if (element.IsValue("takes"))
        TakesMouse = element.GetValue("takes") == "true";
    if (element.IsValue("anchors"))
        m_Anchors = std::stoi(element.GetValue("anchors"));
}

void RegisterTestWidgets()
{
    RegisterStandardWidgets();
    CWidgetFactory::Instance().Register("probe_widget", [] { return new CProbeWidget(); });
}

std::unique_ptr<qv::core::CSettings> ParseXml(const std::string& xml)
{
    auto s = std::make_unique<qv::core::CSettings>();
    s->LoadXmlFromString("<?xml version=\"1.0\" encoding=\"utf-8\"?>" + xml);
    return s;
}

boost::intrusive_ptr<CTestRoot> BuildRoot(const std::string& xml, bool layout)
{
    RegisterTestWidgets();
    // The wrapper lets `xml` hold several sibling elements, as XML allows one root. The widget
    // element must come first, with "templates" after it.
    auto doc = ParseXml("<doc>" + xml + "</doc>");
    const qv::core::CSettingsGroup& top = doc->GetFirstChild();
    const qv::core::CSettingsGroup& element = top.GetFirstChild();
    const qv::core::CSettingsGroup& templates = top.GetChild("templates");
    boost::intrusive_ptr<CTestRoot> root(new CTestRoot());
    root->Load(element, templates);
    if (layout)
        root->UpdateLayout();
    return root;
}

CLogCapture::CLogCapture()
{
    qv::diag::CLog::Instance().SetObserver(
        [this](const char* channel, int, const std::string& message) { Lines.push_back(std::string(channel) + ": " + message); });
}

CLogCapture::~CLogCapture()
{
    // Installs an empty observer because the old one captured `this`. An earlier observer is not
    // restored, so captures must not be nested.
    qv::diag::CLog::Instance().SetObserver(qv::diag::CLog::Observer());
}

bool CLogCapture::Contains(const std::string& text) const
{
    // Searches each "channel: message" line by itself, so text spanning two lines is not found.
    for (const std::string& l : Lines)
        if (l.find(text) != std::string::npos)
            return true;
    return false;
}

} // namespace qv::gui::test
