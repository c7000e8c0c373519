// The existence registry, the check and the script handles on bricks.
#include "game/play/bricks/SafeBrick.h"

#include <map>

#include "game/play/bricks/Brick.h"
#include "game/play/world/LevelScript.h"

namespace kd {

namespace {

struct Registry
{
    /// Existing bricks by address, each with its serial.
    std::map<const CBrick*, uint64_t> Bricks;
    uint64_t LastSerial = 0;
    uint64_t Epoch = 0;
};

Registry& Existing()
{
    static Registry registry;
    return registry;
}

} // namespace

// ---------------------------------------------------------------- existence registry

uint64_t RegisterExistingBrick(const CBrick* brick)
{
    Registry& r = Existing();
    const uint64_t serial = ++r.LastSerial;
    r.Bricks[brick] = serial;
    return serial;
}

void UnregisterExistingBrick(const CBrick* brick) { Existing().Bricks.erase(brick); }

void ClearExistingBricks()
{
    Registry& r = Existing();
    r.Bricks.clear();
    ++r.Epoch;
}

uint64_t GetExistingBrickSerial(const CBrick* brick)
{
    if (!brick)
        return 0;
    const Registry& r = Existing();
    auto it = r.Bricks.find(brick);
    return it == r.Bricks.end() ? 0 : it->second;
}

bool IsBrickExisting(const CBrick* brick) { return GetExistingBrickSerial(brick) != 0; }

uint64_t GetExistingBricksEpoch() { return Existing().Epoch; }

CBrick* CheckBrick(CLevel*, CBrick* brick, uint64_t serial, const std::string& identifier)
{
    if (brick && serial != 0 && GetExistingBrickSerial(brick) == serial)
        return brick;
    std::string message = "Trying to use destroyed or invalid brick!";
    if (!identifier.empty())
        message += " Brick id = \"" + identifier + "\"";
    CLevelScriptContext::Instance().Error(message);
    return CLevel::GetDummyBrick();
}

// ---------------------------------------------------------------- handle

CSafeBrick::CSafeBrick(CBrick* brick, CLevel* level) : m_Level(level) { Assign(brick); }

void CSafeBrick::Assign(CBrick* brick)
{
    m_Brick = brick;
    m_Serial = GetExistingBrickSerial(brick);
    m_Id.clear();
    if (CBrick* checked = CheckBrick(m_Level, m_Brick, m_Serial, m_Id))
        m_Id = checked->GetId();
}

bool CSafeBrick::IsExists() const { return m_Brick && m_Serial != 0 && GetExistingBrickSerial(m_Brick) == m_Serial; }

CBrick* CSafeBrick::GetBrick() const { return CheckBrick(m_Level, m_Brick, m_Serial, m_Id); }

// ---------------------------------------------------------------- cursor

CSafeBrickIterator::CSafeBrickIterator(CLevel* level) : m_Epoch(GetExistingBricksEpoch())
{
    m_Current.m_Level = level;
    if (level)
    {
        m_List = &level->GetBricks();
        m_Position = m_List->begin();
    }
    Refresh();
}

bool CSafeBrickIterator::IsPositionLinked() const
{
    if (!m_List || m_Epoch != GetExistingBricksEpoch())
        return false;
    if (m_Position == m_List->end())
        return true;
    return CLevel::IsLinkedEntry(*m_List, m_Position, m_Current.m_Brick);
}

bool CSafeBrickIterator::IsEnd() const
{
    return !IsPositionLinked() || m_Position == m_List->end() || !m_Current.IsExists();
}

void CSafeBrickIterator::Next()
{
    if (IsEnd())
    {
        if (!IsPositionLinked())
            Detach();
        return;
    }
    ++m_Position;
    Refresh();
}

CSafeBrickIterator CSafeBrickIterator::operator+(long long n) const
{
    CSafeBrickIterator moved;
    moved.m_Current.m_Level = m_Current.m_Level;
    if (IsPositionLinked())
    {
        moved.m_List = m_List;
        moved.m_Position = m_Position;
        moved.m_Epoch = m_Epoch;
        for (; n > 0 && moved.m_Position != m_List->end(); --n)
            ++moved.m_Position;
    }
    moved.Refresh();
    return moved;
}

CBrick* CSafeBrickIterator::GetBrick() const
{
    return CheckBrick(m_Current.m_Level, IsEnd() ? nullptr : m_Current.m_Brick, m_Current.m_Serial, m_Current.m_Id);
}

void CSafeBrickIterator::Refresh()
{
    if (!m_List || m_Position == m_List->end())
    {
        m_Current.m_Brick = nullptr;
        m_Current.m_Serial = 0;
        m_Current.m_Id.clear();
        return;
    }
    m_Current.Assign(m_Position->get());
}

void CSafeBrickIterator::Detach()
{
    m_List = nullptr;
    m_Position = List::iterator();
}

} // namespace kd
