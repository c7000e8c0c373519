#include "game/services/ScriptObjectSweep.h"

#include "qv/lua/Lua.h"
#include "qv/lua/qvbind/Bind.h"

namespace kd {

namespace {

class Sweep
{
public:
    Sweep(lua_State* L, const std::vector<MemorySpan>& spans) : m_L(L), m_Spans(spans) {}

    int Run()
    {
        const int top = lua_gettop(m_L);
        lua_newtable(m_L); // values already seen
        m_Seen = lua_gettop(m_L);
        lua_newtable(m_L); // values still to walk (an explicit stack: deep data needs no deep C stack)
        m_Queue = lua_gettop(m_L);

        lua_pushvalue(m_L, LUA_REGISTRYINDEX);
        Enqueue();
        lua_pushvalue(m_L, LUA_GLOBALSINDEX);
        Enqueue();
        lua_pushthread(m_L);
        Enqueue();
        lua_pushliteral(m_L, "");
        if (lua_getmetatable(m_L, -1))
            Enqueue();
        lua_pop(m_L, 1);

        while (m_Pending > 0)
        {
            lua_rawgeti(m_L, m_Queue, m_Pending);
            lua_pushnil(m_L);
            lua_rawseti(m_L, m_Queue, m_Pending);
            --m_Pending;
            Visit(lua_gettop(m_L));
            lua_pop(m_L, 1);
        }
        lua_settop(m_L, top);
        return m_Forgotten;
    }

private:
    /// Queues the value on top (popping it) unless it was seen or holds nothing to walk.
    void Enqueue()
    {
        const int type = lua_type(m_L, -1);
        if (type != LUA_TTABLE && type != LUA_TFUNCTION && type != LUA_TUSERDATA && type != LUA_TTHREAD)
        {
            lua_pop(m_L, 1);
            return;
        }
        lua_pushvalue(m_L, -1);
        lua_rawget(m_L, m_Seen);
        const bool seen = lua_toboolean(m_L, -1);
        lua_pop(m_L, 1);
        if (seen)
        {
            lua_pop(m_L, 1);
            return;
        }
        lua_pushvalue(m_L, -1);
        lua_pushboolean(m_L, 1);
        lua_rawset(m_L, m_Seen);
        lua_rawseti(m_L, m_Queue, ++m_Pending);
    }

    void EnqueueMetatableAndEnvironment(int index)
    {
        if (lua_getmetatable(m_L, index))
            Enqueue();
        lua_getfenv(m_L, index);
        Enqueue();
    }

    void Visit(int index)
    {
        switch (lua_type(m_L, index))
        {
        case LUA_TTABLE:
            lua_pushnil(m_L);
            while (lua_next(m_L, index))
            {
                lua_pushvalue(m_L, -2);
                Enqueue(); // the key
                Enqueue(); // the value
            }
            if (lua_getmetatable(m_L, index))
                Enqueue();
            break;
        case LUA_TFUNCTION:
            for (int n = 1; lua_getupvalue(m_L, index, n); ++n)
                Enqueue();
            lua_getfenv(m_L, index);
            Enqueue();
            break;
        case LUA_TUSERDATA:
            if (qvbind::i::ObjectRecord* record = qvbind::i::ToObjectRecord(m_L, index))
                if (const MemorySpan* span = Covering(record->Object))
                {
                    // An object that goes with its owner has no reference of
                    // this record left to release; one that lives on gets its
                    // reference back.
                    const bool counted = record->Class && record->Class->IsCounted();
                    record->Object = nullptr;
                    record->Owned = false;
                    ++m_Forgotten;
                    if (counted && span->Live)
                        span->Live->Release();
                }
            EnqueueMetatableAndEnvironment(index);
            break;
        case LUA_TTHREAD:
            VisitThread(lua_tothread(m_L, index));
            lua_getfenv(m_L, index);
            Enqueue();
            break;
        default:
            break;
        }
    }

    /// The functions and every slot of each active frame, then the values on
    /// the thread's own stack.
    void VisitThread(lua_State* co)
    {
        if (!co)
            return;
        lua_Debug ar;
        for (int level = 0; lua_getstack(co, level, &ar); ++level)
        {
            if (lua_getinfo(co, "f", &ar))
                MoveToSweep(co);
            for (int n = 1; lua_getlocal(co, &ar, n); ++n)
                MoveToSweep(co);
        }
        if (co == m_L)
            return; // this thread's own slots are the sweep's or its frames'
        const int count = lua_gettop(co);
        for (int i = 1; i <= count; ++i)
        {
            lua_pushvalue(co, i);
            MoveToSweep(co);
        }
    }

    void MoveToSweep(lua_State* co)
    {
        if (co != m_L)
            lua_xmove(co, m_L, 1);
        Enqueue();
    }

    const MemorySpan* Covering(const void* object) const
    {
        const char* p = static_cast<const char*>(object);
        for (const MemorySpan& span : m_Spans)
        {
            const char* begin = static_cast<const char*>(span.Begin);
            if (p && p >= begin && p < begin + span.Size)
                return &span;
        }
        return nullptr;
    }

    lua_State* m_L;
    const std::vector<MemorySpan>& m_Spans;
    int m_Seen = 0;
    int m_Queue = 0;
    int m_Pending = 0;
    int m_Forgotten = 0;
};

} // namespace

int ForgetScriptObjects(qv::lua::CLua& lua, const std::vector<MemorySpan>& spans)
{
    lua_State* L = lua.GetLuaState();
    if (!L || spans.empty())
        return 0;
    qvbind::CurrentHostScope scope(&lua);
    int forgotten = 0;
    // The sweep makes its tables in the state: protected, so that a state
    // short of memory has it reported instead of ending the game.
    lua.RunProtected([L, &spans, &forgotten] {
        if (lua_checkstack(L, 16))
            forgotten = Sweep(L, spans).Run();
    });
    return forgotten;
}

} // namespace kd
