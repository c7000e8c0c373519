#pragma once
// What a script holds of the level's bricks: handles that are checked on
// every use and cursors over the level's brick list. Level scripts keep
// bricks for many frames while bricks die and levels reset, so nothing here
// counts a reference and nothing reads a brick before the check has found it
// alive.
//
// One validity model serves them all. The existence registry knows every
// constructed brick that has not been destroyed since the last level reset,
// each with a serial number given at construction: a handle remembers the
// serial of its brick, so a new brick made at the address of a destroyed one
// is never taken for it. A handle whose brick is gone reports the use on the
// standard error stream and acts on the level's placeholder brick
// (CLevel::GetDummyBrick) instead; between two levels there is no placeholder
// and the use is refused.
#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "game/play/bricks/Brick.h"
#include "game/play/world/Level.h"

namespace kd {

class CBrick;

// ---------------------------------------------------------------- existence registry

/// Enters a new brick (its constructor) with a new serial number; the
/// ticket lets it leave again without a search.
ExistingBrickTicket RegisterExistingBrick(const CBrick* brick);
/// Forgets the brick of `ticket` (its destructor); nothing when the ticket
/// was used already or made before the last reset.
void UnregisterExistingBrick(const CBrick* brick, ExistingBrickTicket& ticket);
/// Forgets every brick (the level's reset); bricks still held elsewhere stop
/// existing for every handle and cursor.
void ClearExistingBricks();
/// The serial of an existing brick, or 0 when the address holds none.
uint64_t GetExistingBrickSerial(const CBrick* brick);
/// Whether the address holds an existing brick (any serial).
bool IsBrickExisting(const CBrick* brick);
/// How many bricks exist, and which (in no particular order).
size_t CountExistingBricks();
std::vector<const CBrick*> GetExistingBricks();
/// Counts the resets of the registry; a cursor made before the last one
/// never touches its list again (the list may be gone with its level).
uint64_t GetExistingBricksEpoch();

/// The check behind every use of a handle or cursor: the brick when it exists
/// with this serial; otherwise writes "Trying to use destroyed or invalid
/// brick!" (with ` Brick id = "<identifier>"` when the identifier is known)
/// and answers the placeholder brick, which is null between levels.
CBrick* CheckBrick(CLevel* level, CBrick* brick, uint64_t serial, const std::string& identifier);

// ---------------------------------------------------------------- handle

/// A script's handle on one brick: the level that made it, the brick (not a
/// counted reference) with its serial, and the brick's identifier taken when
/// the handle was made, used in reports. The identifier is the brick's own,
/// shared: a handle costs the same whatever its brick's id, and copying one
/// copies no text.
class CSafeBrick
{
public:
    /// No level, no brick, an empty identifier.
    CSafeBrick() = default;
    /// Checks the brick at once: a null or dead brick writes the report, and
    /// the handle then keeps the placeholder's (empty) identifier.
    CSafeBrick(CBrick* brick, CLevel* level);

    /// True while the brick that made the handle exists. Never reports.
    bool IsExists() const;
    /// The brick after the check: the handle's brick, or the placeholder (null
    /// between levels) with a report.
    CBrick* GetBrick() const;

    CLevel* GetLevel() const { return m_Level; }
    /// The brick pointer as stored; may be dead: compare it, never read it.
    CBrick* GetStoredBrick() const { return m_Brick; }
    uint64_t GetSerial() const { return m_Serial; }
    const std::string& GetId() const { return m_Id.Text(); }
    const CBrickId& GetSharedId() const { return m_Id; }

    /// The same brick (the same address and serial); handles without a brick
    /// are all equal. No handle orders before another.
    bool operator==(const CSafeBrick& other) const { return m_Brick == other.m_Brick && m_Serial == other.m_Serial; }
    bool operator!=(const CSafeBrick& other) const { return !(*this == other); }

private:
    friend class CSafeBrickIterator;
    /// Takes `brick` (null allowed) with its present serial, runs the check and
    /// keeps the identifier of the brick the check answered.
    void Assign(CBrick* brick);

    CLevel* m_Level = nullptr;
    CBrick* m_Brick = nullptr;
    uint64_t m_Serial = 0;
    CBrickId m_Id;
};

/// The lists of handles scripts get for brick unions.
typedef std::list<CSafeBrick> SafeBrickList;

// ---------------------------------------------------------------- cursor

/// A cursor over a level's brick list with a handle on its current brick. It
/// holds no counted reference: before it reads or follows its entry it makes
/// sure the list still belongs to a level that has not been reset since, that
/// its brick still exists, and that the brick still sits in the entry the
/// cursor took (the brick's own record, CLevelObjectList::Holds): each in
/// constant time, without reading the entry. A cursor whose entry has left the
/// list has ended, and an ended cursor stays ended.
class CSafeBrickIterator
{
public:
    /// A cursor with no list: ended.
    CSafeBrickIterator() = default;
    /// At the first brick of the level's brick list.
    explicit CSafeBrickIterator(CLevel* level);

    /// To the following brick unless the cursor has ended.
    void Next();
    /// True at the end of the list, without a list, or when the current
    /// brick no longer exists or has left the list. Never reports.
    bool IsEnd() const;
    /// A new cursor `n` bricks further on (none for n <= 0), stopping at the
    /// end; a cursor whose entry has left the list gives an ended cursor.
    /// Counts past the 32-bit range are taken whole (scripts pass any number;
    /// the binding's `long` would keep only 32 bits).
    CSafeBrickIterator operator+(long long n) const;
    /// The current brick after the check: at the end (or after the current
    /// brick went) this reports and answers the placeholder.
    CBrick* GetBrick() const;

    const CSafeBrick& GetCurrent() const { return m_Current; }

private:
    typedef CLevel::BrickList List;
    /// Whether the position is still a linked entry of a list that may be
    /// walked, with its brick alive; the list's end counts as linked.
    bool IsPositionLinked() const;
    /// Points the current handle at the entry's brick and takes the entry's
    /// link number (none at the end).
    void Refresh();
    /// Leaves the list for good.
    void Detach();

    const List* m_List = nullptr;
    List::const_iterator m_Position{};
    uint64_t m_Link = 0;
    uint64_t m_Epoch = 0;
    CSafeBrick m_Current;
};

} // namespace kd
