/*
 * Changes the paddle's own state from effects that do their work in OnAttach. The size change
 * makes one step and finishes at once, and nothing takes the step back. The life loss ends the
 * other effects, then holds a low alpha and a flag on the paddle until its OnDetach resets both.
 */
#include "game/play/paddle/BoardSizeEffects.h"

#include "game/play/paddle/Board.h"
#include "game/services/DataValues.h"
#include "game/play/world/EffectsFactory.h"
#include "qv/core/Settings.h"
#include "qv/diag/Log.h"

namespace kd {

namespace {

// Takes a plain CEffect because the size change is not a CBoardEffect and so has no GetBoard.
CBoard* BoardOf(CEffect& effect)
{
    CEffectOwner* owner = effect.GetOwner();
    if (owner && owner->GetTypeId() == CBoard::GetStaticTypeId())
        return static_cast<CBoard*>(owner);
    // Text from data goes into the log as it is, never as a format.
    qv::diag::LogA("effects", qv::diag::LogError,
                   ("paddle effect \"" + effect.GetName() + "\" refused: its owner is not the paddle").c_str());
    return nullptr;
}

} // namespace

CBoardChangeSizeEffect::CBoardChangeSizeEffect(const std::string& name)
    : CTimerEffect(name, FindTimerGroup("bonus_main_timer"))
{
}

bool CBoardChangeSizeEffect::Load(const qv::core::CSettingsGroup& group)
{
    m_Grow = GetDataBool(group, "grow", m_Grow);
    m_Time = GetDataFloat(group, "time", m_Time);
    // The default time is 0, so a group without a positive "time" fails to load.
    if (m_Time <= 0.0f)
        return false;
    return CEffect::Load(group);
}

bool CBoardChangeSizeEffect::OnAttach()
{
    CTimerEffect::OnAttach();
    CBoard* board = BoardOf(*this);
    if (!board)
        return false;
    const int32_t state = board->GetSizeState();
    // Checked before the step so that the state stays between SizeTiny and SizeGiant; a refused
    // effect leaves the paddle unchanged.
    if ((m_Grow && state >= SizeGiant) || (!m_Grow && state <= SizeTiny))
        return false;
    board->SetSizeState(m_Grow ? state + 1 : state - 1, true);
    SetFinished();
    return true;
}

CLifeLossEffect::CLifeLossEffect(const std::string& name) : CBoardEffect(name) {}

CLifeLossEffect::~CLifeLossEffect() = default;

bool CLifeLossEffect::Load(const qv::core::CSettingsGroup& group)
{
    m_DeadAlpha = GetDataFloat(group, "dead_board_alpha", m_DeadAlpha);
    return CBoardEffect::Load(group);
}

bool CLifeLossEffect::OnAttach()
{
    CBoard* board = BoardOf(*this);
    if (!board)
        return false;
    // This must come before the loop below, which would otherwise finish the older life loss too
    // and so end the state it holds.
    if (FindOlderBoardEffect())
    {
        SetFinished();
        return false;
    }
    // This effect is not in the list yet, and an older one of its name was
    // refused above: everything in the list is another effect.
    for (CEffectOwner::EffectIterator it = board->GetEffects(); !it.AtEnd(); it.Next())
        it.Get()->SetFinished();
    board->SetAlpha(m_DeadAlpha);
    board->SetLifeLossActive(true);
    return true;
}

void CLifeLossEffect::OnDetach()
{
    if (CBoard* board = GetBoard())
    {
        // The alpha goes back to a fixed 255, not to a value remembered from OnAttach. The base's
        // OnDetach is not called, and OnAttach shows no icon that would need expiring.
        board->SetAlpha(255.0f);
        board->SetLifeLossActive(false);
    }
}

void RegisterBoardSizeEffects(CEffectsFactory& factory)
{
    factory.RegisterEffect("board_change_size_effect", &CreateEffectOf<CBoardChangeSizeEffect>);
    factory.RegisterEffect("life_loss_effect", &CreateEffectOf<CLifeLossEffect>);
}

} // namespace kd
