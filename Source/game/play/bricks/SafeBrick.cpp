// The existence registry, the check and the script handles on bricks.
#include "game/play/bricks/SafeBrick.h"

#include "game/play/bricks/Brick.h"
#include "game/play/world/LevelScript.h"
#include "qv/misc/HashTable.h"

namespace kd {

namespace {

struct Registry
{
    /// Existing bricks by address; each keeps its serial in its ticket. A
    /// level's bricks may all come and go in one frame: entering, leaving and
    /// looking up take constant time.
    qv::misc::CProbeTable<const CBrick> Bricks{1024};
    uint64_t LastSerial = 0;
    uint64_t Epoch = 0;
};

Registry& Existing()
{
    // Never destroyed: a brick still held when the process ends (by a
    // static, or on the way out of exit()) leaves it as its destructor runs.
    static Registry* registry = new Registry;
    return *registry;
}

} // namespace

// ---------------------------------------------------------------- existence registry

ExistingBrickTicket RegisterExistingBrick(const CBrick* brick)
{
    Registry& r = Existing();
    ExistingBrickTicket ticket;
    ticket.Serial = ++r.LastSerial;
    ticket.Epoch = r.Epoch;
    ticket.Held = true;
    r.Bricks.Insert(brick, qv::misc::HashAddress(brick));
    return ticket;
}

void UnregisterExistingBrick(const CBrick* brick, ExistingBrickTicket& ticket)
{
    Registry& r = Existing();
    if (ticket.Held && ticket.Epoch == r.Epoch)
        r.Bricks.Remove(brick, qv::misc::HashAddress(brick));
    ticket.Held = false;
}

void ClearExistingBricks()
{
    Registry& r = Existing();
    r.Bricks.Clear();
    ++r.Epoch;
}

uint64_t GetExistingBrickSerial(const CBrick* brick)
{
    if (!brick)
        return 0;
    // Only the table's own items are compared with, never read through the
    // address asked about: it may hold a destroyed brick.
    const CBrick* found =
        Existing().Bricks.Find(qv::misc::HashAddress(brick), [brick](const CBrick* b) { return b == brick; });
    return found ? found->GetExistingTicket().Serial : 0;
}

bool IsBrickExisting(const CBrick* brick) { return GetExistingBrickSerial(brick) != 0; }

size_t CountExistingBricks() { return Existing().Bricks.Count(); }

std::vector<const CBrick*> GetExistingBricks()
{
    std::vector<const CBrick*> bricks;
    bricks.reserve(CountExistingBricks());
    Existing().Bricks.ForEach([&bricks](const CBrick* brick) { bricks.push_back(brick); });
    return bricks;
}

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
    m_Id = CBrickId();
    if (CBrick* checked = CheckBrick(m_Level, m_Brick, m_Serial, std::string()))
        m_Id = checked->GetSharedId();
    // The handle may outlive the brick, and its identifier with it.
    m_Id.ChargeToScript();
}

bool CSafeBrick::IsExists() const { return m_Brick && m_Serial != 0 && GetExistingBrickSerial(m_Brick) == m_Serial; }

CBrick* CSafeBrick::GetBrick() const { return CheckBrick(m_Level, m_Brick, m_Serial, m_Id.Text()); }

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
    // The registry finds the brick alive with the serial the cursor took
    // before anything reads it.
    return m_Current.IsExists() && m_List->Holds(*m_Current.m_Brick, m_Link);
}

bool CSafeBrickIterator::IsEnd() const { return !IsPositionLinked() || m_Position == m_List->end(); }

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
        // Linked: the entries from here on are the list's own, to its end.
        for (; n > 0 && moved.m_Position != m_List->end(); --n)
            ++moved.m_Position;
    }
    moved.Refresh();
    return moved;
}

CBrick* CSafeBrickIterator::GetBrick() const
{
    return CheckBrick(m_Current.m_Level, IsEnd() ? nullptr : m_Current.m_Brick, m_Current.m_Serial, m_Current.GetId());
}

void CSafeBrickIterator::Refresh()
{
    m_Link = m_List ? m_List->LinkAt(m_Position) : 0;
    if (!m_List || m_Position == m_List->end())
    {
        m_Current.m_Brick = nullptr;
        m_Current.m_Serial = 0;
        m_Current.m_Id = CBrickId();
        return;
    }
    m_Current.Assign(m_Position->get());
}

void CSafeBrickIterator::Detach()
{
    m_List = nullptr;
    m_Position = List::const_iterator();
    m_Link = 0;
}

} // namespace kd
