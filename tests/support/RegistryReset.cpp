/*
 * Copies the entries of the widget and effect factories at program start and hands them back to
 * the factories after each test.
 */
#include "support/RegistryReset.h"

namespace qvtest {

void CRegistryReset::OnTestProgramStart(const ::testing::UnitTest&)
{
    m_Widgets = qv::gui::CWidgetFactory::Instance().GetEntries();
    m_Effects = qv::gui::CEffectFactory::Instance().GetEntries();
}

void CRegistryReset::OnTestEnd(const ::testing::TestInfo&)
{
    qv::gui::CWidgetFactory::Instance().Restore(m_Widgets);
    qv::gui::CEffectFactory::Instance().Restore(m_Effects);
}

} // namespace qvtest
