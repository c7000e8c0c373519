#pragma once
// Puts the process-wide factories (widget kinds, GUI effects) back to what
// they held when the test program started, after every test, so that no test
// sees what another one registered. Installed for every test program by the
// test environment.
#include <gtest/gtest.h>

#include "qv/gui/EffectFactory.h"
#include "qv/gui/WidgetFactory.h"

namespace qvtest {

class CRegistryReset : public ::testing::EmptyTestEventListener
{
public:
    /// Takes the tables as static initialisers left them.
    void OnTestProgramStart(const ::testing::UnitTest& unitTest) override;
    /// Restores the tables taken at the start.
    void OnTestEnd(const ::testing::TestInfo& test) override;

private:
    qv::gui::CWidgetFactory::Entries m_Widgets;
    qv::gui::CEffectFactory::Entries m_Effects;
};

} // namespace qvtest
