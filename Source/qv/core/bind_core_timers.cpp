// The timer tree in Lua: timers, groups, the wrappers through which a script
// owns a timer or group, and the time manager.
//
// Every Lua value of a timer or group holds a counted reference to it, so a
// value whose timer was removed (by Destroy, the removal of a group above it
// or a wrapper's collection) still refers to a live, detached node, on which
// every method stays safe.
//
// A wrapper destroys what it wraps when it is collected. So that no script can
// destroy the engine's own timers that way (the game's groups, effects'
// timers), a wrapper takes only a timer or group that a script made, through
// AttachTimer or AttachGroupTimer, and only once; any other is refused with a
// report and the wrapper holds nothing.
#include "qv/core/bind_core_declarations.h"

#include "qv/core/TimeManager.h"
#include "qv/lua/qvbind/Bind.h"

#include <boost/intrusive_ptr.hpp>

#include <map>

namespace qv {
namespace core {

namespace {

template <class Node>
struct NodeNames;
template <>
struct NodeNames<CTimer>
{
    static constexpr const char* Refusal =
        "CTimerWrapper: only a timer a script attached, and no other wrapper holds, can be wrapped; the wrapper holds nothing.\n";
};
template <>
struct NodeNames<CGroupTimer>
{
    static constexpr const char* Refusal =
        "CGroupTimerWrapper: only a group a script attached, and no other wrapper holds, can be wrapped; the wrapper holds nothing.\n";
};

/// The timers (or groups) scripts attached that no wrapper holds yet. Each
/// entry holds a reference, so an address cannot come back as another node
/// while it is listed; removed nodes are dropped now and then.
template <class Node>
class ScriptMadeNodes
{
public:
    typedef boost::intrusive_ptr<Node> Ptr;

    static Node* Note(const Ptr& node)
    {
        std::map<const Node*, Ptr>& nodes = Nodes();
        if (nodes.size() >= s_PruneAt)
        {
            for (auto it = nodes.begin(); it != nodes.end();)
                it = it->second->IsAttached() ? std::next(it) : nodes.erase(it);
            s_PruneAt = nodes.size() * 2 + 64;
        }
        if (node)
            nodes[node.get()] = node;
        return node.get();
    }

    /// The node, taken off the list; null (reported) when it is not listed or was removed.
    static Ptr Take(Node* node)
    {
        if (!node)
            return Ptr();
        Ptr taken = TryTake(node);
        if (!taken)
            if (qvbind::CHost* host = qvbind::CHost::GetCurrentHost())
                host->ReportError("%s", NodeNames<Node>::Refusal);
        return taken;
    }

    /// The node, taken off the list; null when it is not listed or was removed.
    static Ptr TryTake(Node* node)
    {
        std::map<const Node*, Ptr>& nodes = Nodes();
        auto it = nodes.find(node);
        if (it == nodes.end() || !node->IsAttached())
            return Ptr();
        Ptr taken = it->second;
        nodes.erase(it);
        return taken;
    }

private:
    static std::map<const Node*, Ptr>& Nodes()
    {
        static std::map<const Node*, Ptr> nodes;
        return nodes;
    }
    static inline size_t s_PruneAt = 64;
};

} // namespace

/// Owns one script-made timer or group: removes it when the wrapper goes.
template <class Node>
class CNodeWrapper
{
public:
    typedef boost::intrusive_ptr<Node> Ptr;

    explicit CNodeWrapper(Node* node) : m_Node(ScriptMadeNodes<Node>::Take(node)) {}
    /// A wrapper of a copy of the other's node (its state and, for a group, its
    /// whole subtree, unnamed) beside the original; empty when the other is.
    CNodeWrapper(const CNodeWrapper& other)
        : m_Node(other.m_Node && other.m_Node->IsAttached() ? other.m_Node->Clone() : Ptr()) {}
    CNodeWrapper& operator=(const CNodeWrapper&) = delete;
    ~CNodeWrapper()
    {
        if (m_Node)
            m_Node->Destroy();
    }

    Node* Get() { return m_Node.get(); }
    const Node* Get() const { return m_Node.get(); }

private:
    Ptr m_Node;
};

typedef CNodeWrapper<CTimer> CTimerWrapper;
typedef CNodeWrapper<CGroupTimer> CGroupTimerWrapper;

TimerPtr TakeScriptMadeTimer(CTimer* timer)
{
    return timer ? ScriptMadeNodes<CTimer>::TryTake(timer) : TimerPtr();
}

} // namespace core
} // namespace qv

namespace qvbind {
namespace i {

namespace {
/// "__gc" of a timer's or group's value: gives back the value's reference.
template <class Node>
int ReleaseNode(lua_State* L)
{
    return qv::lua::CallFromLua(L, [L] {
        if (ObjectRecord* record = ToObjectRecord(L, -1))
        {
            Node* node = static_cast<Node*>(record->Object);
            record->Object = nullptr;
            record->Owned = false;
            if (node)
                intrusive_ptr_release(node);
        }
        return 0;
    }, qv::lua::WhenSpent::Run);
}
} // namespace

template <>
int CCl<qv::core::CTimer>::MetaGC(lua_State* L)
{
    return ReleaseNode<qv::core::CTimer>(L);
}
template <>
int CCl<qv::core::CGroupTimer>::MetaGC(lua_State* L)
{
    return ReleaseNode<qv::core::CGroupTimer>(L);
}

} // namespace i
} // namespace qvbind

namespace qv {
namespace lua {

namespace {

using namespace qvbind;
using qvbind::i::CCl;
using qv::core::CGroupTimer;
using qv::core::CNodeWrapper;
using qv::core::CTimeManager;
using qv::core::CTimer;
using qv::core::ScriptMadeNodes;
using qv::core::TimerGroupId;

CTimer* AttachTimer(CGroupTimer& group) { return ScriptMadeNodes<CTimer>::Note(group.AttachTimer()); }
CGroupTimer* AttachGroupTimer(CGroupTimer& group, const TimerGroupId& id)
{
    return ScriptMadeNodes<CGroupTimer>::Note(group.AttachGroupTimer(id.c_str()));
}
CGroupTimer* GetChildGroupTimer(const CGroupTimer& group, const TimerGroupId& id) { return group.GetChildGroupTimer(id.c_str()); }

CTimer* ManagerAttachTimer(CTimeManager& manager, CGroupTimer* group)
{
    return ScriptMadeNodes<CTimer>::Note(manager.AttachTimer(group));
}
CGroupTimer* ManagerAttachGroupTimer(CTimeManager& manager, const TimerGroupId& id, CGroupTimer* parent)
{
    return ScriptMadeNodes<CGroupTimer>::Note(manager.AttachGroupTimer(id.c_str(), parent));
}
CGroupTimer* GetTimer(CTimeManager& manager, const TimerGroupId& id) { return manager.GetTimer(id.c_str()); }
// The manager changes only its own tree; a read-only value may name what goes.
void RemoveTimer(CTimeManager& manager, const CTimer* timer) { manager.RemoveTimer(const_cast<CTimer*>(timer)); }
void RemoveGroupTimer(CTimeManager& manager, const CGroupTimer* group) { manager.RemoveGroupTimer(const_cast<CGroupTimer*>(group)); }

/// A timer or group class: values hold a counted reference (see ReleaseNode).
template <class Node>
CCl<Node>* NodeClass(const char* name)
{
    CCl<Node>* c = Class<Node>(name);
    c->SetRetainFunction([](void* node) { intrusive_ptr_add_ref(static_cast<Node*>(node)); });
    return c;
}

/// The methods timers and groups share, in their order after the group's own.
template <class Node>
void AddNodeMethods(CCl<Node>* c)
{
    c->Method("SetK", &Node::SetK);
    c->Method("GetK", &Node::GetK);
    c->Method("GetTime", &Node::GetTime);
    c->Method("SetTime", &Node::SetTime);
    c->Method("GetFrameDelta", &Node::GetFrameDelta);
    c->Method("Pause", &Node::Pause);
    c->Method("IsPaused", &Node::IsPaused);
    c->Method("Destroy", &Node::Destroy);
}

template <class Node>
void AddWrapperClass(i::Namespace* core, const char* name)
{
    typedef CNodeWrapper<Node> W;
    CCl<W>* c = Class<W>(name);
    c->template Constructor<Node*>();
    c->template Constructor<const W&>();
    c->Method("Get", static_cast<Node* (W::*)()>(&W::Get));
    c->Method("Get", static_cast<const Node* (W::*)() const>(&W::Get));
    AddClass(core, c);
}

} // namespace

void DeclareTimerClasses(i::Namespace* core)
{
    CCl<CTimer>* timer = NodeClass<CTimer>("CTimer");
    AddNodeMethods(timer);
    AddClass(core, timer);

    CCl<CGroupTimer>* group = NodeClass<CGroupTimer>("CGroupTimer");
    ReferringMethod<&CGroupTimer::GetId>::Add(group, "GetId");
    group->Method("AttachTimer", &AttachTimer);
    group->Method("AttachGroupTimer", &AttachGroupTimer);
    group->Method("GetChildGroupTimer", &GetChildGroupTimer);
    AddNodeMethods(group);
    AddClass(core, group);

    AddWrapperClass<CTimer>(core, "CTimerWrapper");
    AddWrapperClass<CGroupTimer>(core, "CGroupTimerWrapper");

    CCl<CTimeManager>* manager = Class<CTimeManager>("CTimeManager");
    manager->Method("Pause", &CTimeManager::Pause);
    manager->Method("GetTime", &CTimeManager::GetTime);
    manager->Method("GetAppTime", &CTimeManager::GetAppTime);
    manager->Method("AttachTimer", &ManagerAttachTimer);
    manager->Method("AttachGroupTimer", &ManagerAttachGroupTimer);
    manager->Method("GetTimer", &GetTimer);
    manager->Method("RemoveTimer", &RemoveTimer);
    manager->Method("RemoveGroupTimer", &RemoveGroupTimer);
    AddClass(core, manager);
}

} // namespace lua
} // namespace qv
