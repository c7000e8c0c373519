#pragma once
// A parent widget that records the actions its children report.
#include <string>
#include <vector>

#include "qv/gui/Widget.h"

namespace gametest {

class ActionRecorder : public qv::gui::CWidget
{
public:
    ActionRecorder() : qv::gui::CWidget(qv::StringA88("recorder"), 0, 0) {}
    void OnChildAction(const char* action, qv::gui::CWidget* sender) override
    {
        actions.push_back(Describe(action, sender));
        senders.push_back(sender);
    }
    /// The line recorded for an action; the action's name here.
    virtual std::string Describe(const char* action, qv::gui::CWidget*) { return action; }

    std::vector<std::string> actions;
    std::vector<qv::gui::CWidget*> senders;
};

} // namespace gametest
