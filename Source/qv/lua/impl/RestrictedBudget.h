#pragma once
// The budget of the restricted run in progress, shared by the pieces that
// count work a body makes outside the Lua virtual machine: the instruction
// hook, the metered string and table functions, the allocator and bound calls.
// All of it runs on the main thread.
#include "qv/lua/BudgetClock.h"

#include <lua.hpp>

#include <cstddef>
#include <string>

namespace qv {
namespace lua {
namespace impl {

/// Report text of a body stopped because it spent its budget.
extern const char* const StoppedMessage;
/// Report text of a run refused because its state's budget was spent without a stop.
extern const char* const PutOffMessage;

/// True while a restricted body runs.
bool InRestrictedRun();
/// True when the running body has spent its budget (false outside a run).
bool BudgetSpent();
/// Charges work done in C for the running body, in instruction equivalents;
/// under a time limit, the wall clock is read once per hook period of work
/// charged, and the CPU clock only once the wall time passed says the limit
/// may have come (BudgetClock.h).
/// Does nothing outside a restricted run. @return false when the budget is spent.
bool ChargeWork(size_t instructions);
/// Charges bytes a body makes bound code hold (texts of bound string objects):
/// counted as work and held, with the body's Lua memory, to the part of the
/// script pool bodies may use, collecting first as ChargeContainerGrowth does.
/// @return false when refused.
bool ChargeBoundMemory(size_t bytes);
/// Charges the growth of a bound container by `bytes` for the running body:
/// counted as work and held, with the bodies' Lua memory and bound texts, to
/// their share of the script pool for as long as the container keeps it
/// (across runs too). Does nothing outside a restricted run. When the share
/// has no room, the state's garbage (dropped containers included) is
/// collected first and the room looked for once more. @return false when refused.
bool ChargeContainerGrowth(const void* container, size_t bytes);
/// The container holds `bytes` now (0 when it goes): what it was charged above
/// that is given back.
void SettleContainer(const void* container, size_t bytes);
/// Two containers exchanged their elements: their charges follow them.
void SwapContainerCharges(const void* a, const void* b);
/// `from` moved all its elements into `to`: its charge goes with them.
void MoveContainerCharge(const void* from, const void* to);
/// A container's charge (a list a level script got whole, its elements) is
/// raised to `bytes` in all when it is less (a list already charged for its
/// elements pays the rest only): held, with the bodies' Lua memory and the
/// other charges, to their share of the script pool until
/// SettleContainer(container, 0). Recorded also outside a restricted run (the
/// engine made it for a script), where nothing is refused. Inside a run it is
/// counted as work, and false when the share had no room for it even after
/// collecting: the caller fails its call with Lua's out-of-memory error once
/// its C++ objects are gone (the charge stays until the container is settled).
bool ChargeKept(const void* container, size_t bytes);
/// C++ memory a level script keeps through something that remembers its own
/// charge (a record, a counted object, the text its handles share): held,
/// with the bodies' Lua memory and the other charges, to their share of the
/// script pool until GiveBackHeld gives the same bytes back. A fixed number
/// of steps, whatever else scripts hold. Recorded also outside a restricted
/// run, where nothing is refused; inside one, counted as work and false as
/// ChargeKept (the charge stays until it is given back).
bool ChargeHeld(size_t bytes);
void GiveBackHeld(size_t bytes);
/// What scripts were charged for the C++ memory they keep and still hold
/// (containers, records, counted objects, shared texts), in all: nothing once
/// no state holds anything.
size_t KeptCharges();
/// Raises the stop of the running body as a Lua error. Only for functions
/// without C++ locals that own anything.
int RaiseStop(lua_State* L);
/// Stops the running body for the reason given (its budget counts as spent, so
/// no protected call of the body can catch it) and raises it.
int Stop(lua_State* L, const char* reason);

/// Where the running body made the bound call in progress, as Lua's errors
/// name a place ("[string \"level_init\"]:3: "): the innermost Lua function
/// with a line on the stack of the call's thread. Empty outside a bound call
/// of a restricted run of the state `L` (the state's main thread).
std::string PlaceOfBoundCall(lua_State* L);
/// Whether a report says something no earlier report of the outermost
/// restricted run in progress (or ending: its own error is reported as it
/// ends) said. Bound code reports a member it does not know
/// ("MetaOperatorIndex: error - unknown symbol X.") and gives nil; Lua's error
/// for then using that nil ("attempt to call field 'X' (a nil value)") at the
/// same place is the same error in other words. Any other report is new.
bool IsNewReport(const std::string& text);
/// While alive, time passing (CPU and wall) is not charged to the restricted
/// run in progress (a report's box, up for as long as the player reads it).
class CUnchargedTime
{
public:
    CUnchargedTime();
    ~CUnchargedTime();
    CUnchargedTime(const CUnchargedTime&) = delete;
    CUnchargedTime& operator=(const CUnchargedTime&) = delete;

private:
    bool m_Active;
    BudgetTime m_Start;
};

/// Replaces find, match, gmatch, gsub and rep in the table at index by metered versions.
void SetMeteredStringFunctions(lua_State* L, int table);
/// Replaces insert, remove, sort and concat in the table at index by versions that
/// charge their work before calling the library's own, and maxn by a metered one.
void SetMeteredTableFunctions(lua_State* L, int table);

} // namespace impl
} // namespace lua
} // namespace qv
