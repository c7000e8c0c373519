// The property tree in Lua: groups, the shared pointers through which a tree
// holds its children, and tree roots that load XML.
//
// Ownership: a group a script constructs is Lua's until a tree or a pointer
// takes it over; only such a group can be handed over, so a group of a tree
// (the application's settings, a lookup's result, a pointer's `get`) never
// gets a second owner. Changes that would break a tree are refused with a
// report and change nothing: an empty pointer, a group that already has a
// parent, a group added below itself (a cycle), a copy onto the group itself
// or into its own subtree. What a lookup finds keeps the value it was asked
// of alive, so a tree a script owns outlives the groups found in it.
//
// A group a script holds without owning it (found in a tree, handed over to
// a tree or a pointer) follows the group: once the group is destroyed (removed
// from its tree, its tree or pointer gone) using it is the destroyed-object
// error. A value text follows the value table it was read from, which goes
// with the group or when CopyTo replaces it.
#include "qv/core/bind_core_declarations.h"

#include "qv/core/Settings.h"
#include "qv/lua/qvbind/Bind.h"

#include <boost/shared_ptr.hpp>

namespace qv {
namespace lua {

namespace {

using namespace qvbind;
using qvbind::i::CCl;
using qv::core::CSettings;
using qv::core::CSettingsGroup;
typedef CSettingsGroup::Ptr GroupPtr;

void Report(const char* text)
{
    if (CHost* host = CHost::GetCurrentHost())
        host->ReportError("%s", text);
}

/// True when `group` is `of` or lies below it.
bool IsWithin(const CSettingsGroup* group, const CSettingsGroup* of)
{
    for (; group; group = group->GetParent())
        if (group == of)
            return true;
    return false;
}

/// Whether `child` may become a child of `parent`; reports why not.
bool MayAdopt(const CSettingsGroup& parent, const CSettingsGroup* child)
{
    if (!child)
    {
        Report("CSettingsGroup::AddChild: the child pointer is empty; nothing is added.\n");
        return false;
    }
    if (child->GetParent())
    {
        Report("CSettingsGroup::AddChild: the group already belongs to a tree; nothing is added.\n");
        return false;
    }
    if (IsWithin(&parent, child))
    {
        Report("CSettingsGroup::AddChild: a group cannot be added below itself; nothing is added.\n");
        return false;
    }
    return true;
}

void AddChild(CSettingsGroup& group, GroupPtr child, const StringA88& name)
{
    if (MayAdopt(group, child.get()))
        group.AddChild(child, name);
}

void CopyTo(const CSettingsGroup& group, CSettingsGroup& target)
{
    if (IsWithin(&target, &group))
    {
        Report("CSettingsGroup::CopyTo: the target is the group itself or lies below it; nothing is copied.\n");
        return;
    }
    group.CopyTo(target);
}

/// A pointer that owns `group`, deleting it as the class it was made as (a
/// tree root is a CSettings).
GroupPtr Own(CSettingsGroup* group, const i::ObjectRecord* record)
{
    if (record && record->Class->GetTypeInfo() == i::ClassIdentity<CSettings>())
        return GroupPtr(boost::shared_ptr<CSettings>(static_cast<CSettings*>(group)));
    return GroupPtr(group);
}

/// AddChild(group, name) with a group the script built and has not wrapped:
/// the tree takes it over from Lua, and the script's value keeps referring to it.
class AddOwnedChild final : public i::GenericMethod
{
public:
    AddOwnedChild()
        : GenericMethod("AddChild", false, &i::MatchParamList<CSettingsGroup*, const StringA88&>,
                        &i::DescribeParamList<CSettingsGroup*, const StringA88&>, nullptr, false, 2)
    {
    }

    int PerformCallV(CHost* host, lua_State* L, i::ObjectRecord* record) override
    {
        CSettingsGroup* parent = static_cast<CSettingsGroup*>(record->Object);
        return i::Invoke<void, CSettingsGroup*, const StringA88&>(host, L, 1, [L, parent](CSettingsGroup* child, const StringA88& name) {
            if (!MayAdopt(*parent, child))
                return;
            i::ObjectRecord* given = i::ToObjectRecord(L, 1);
            if (!given || !given->Owned)
            {
                Report("CSettingsGroup::AddChild: the group is not the script's own to hand over; nothing is added.\n");
                return;
            }
            GroupPtr owner = Own(child, given);
            i::Disowned(given);
            parent->AddChild(owner, name);
        });
    }
};

/// SettingsGroupPtrT(group): the adopting policy has already taken the group
/// from Lua (and refused one Lua does not own).
void* NewGroupPtr(CHost* host, lua_State* L, int start)
{
    CSettingsGroup* group = i::Param<CSettingsGroup*>::Holder(host, L, start).Get();
    if (!group)
        return new GroupPtr();
    return new GroupPtr(Own(group, i::ToObjectRecord(L, start)));
}

CSettingsGroup* Get(const GroupPtr& pointer) { return pointer.get(); }

const void* ValueTextsOf(const CSettingsGroup& group) { return group.ValueTexts(); }

} // namespace

void DeclareSettingsClasses(i::Namespace* core)
{
    CCl<CSettingsGroup>* group = Class<CSettingsGroup>("CSettingsGroup");
    group->SetFollowsObjects(true);
    group->Constructor<const StringA88&>();
    group->Method("GetId", &CSettingsGroup::GetId);
    group->Method("AddChild", &AddChild);
    group->AddMethod("AddChild", HostNew<AddOwnedChild>());
    group->Method("RemoveChild", &CSettingsGroup::RemoveChild);
    group->Method("EnumChildren", &CSettingsGroup::EnumChildren);
    ReferringMethod<&CSettingsGroup::GetFirstChild>::Add(group, "GetFirstChild");
    ReferringMethod<&CSettingsGroup::GetFirstChildRef>::Add(group, "GetFirstChildRef");
    ReferringMethod<&CSettingsGroup::GetChild>::Add(group, "GetChild");
    ReferringMethod<&CSettingsGroup::GetChildRef>::Add(group, "GetChildRef");
    ReferringMethod<&CSettingsGroup::GetChildByAttribute>::Add(group, "GetChildByAttribute");
    ReferringMethod<&CSettingsGroup::GetChildByAttributeRef>::Add(group, "GetChildByAttributeRef");
    ReferringMethod<&CSettingsGroup::GetNamedChild>::Add(group, "GetNamedChild");
    ReferringMethod<&CSettingsGroup::GetNamedChildRef>::Add(group, "GetNamedChildRef");
    ReferringMethod<&CSettingsGroup::GetNextSibling>::Add(group, "GetNextSibling");
    ReferringMethod<&CSettingsGroup::GetNextSiblingRef>::Add(group, "GetNextSiblingRef");
    group->Method("AddValue", static_cast<void (CSettingsGroup::*)(const StringA88&, const std::string&)>(&CSettingsGroup::AddValue));
    group->Method("AddValue", static_cast<void (CSettingsGroup::*)(const char*, const char*)>(&CSettingsGroup::AddValue));
    group->Method("IsValue", &CSettingsGroup::IsValue);
    i::AddElementMethod(group, "GetValue", &ReferringMethod<&CSettingsGroup::GetValue>::Call, &ValueTextsOf);
    group->Method("EnumAttributes", &CSettingsGroup::EnumAttributes);
    group->Method("GetAttribute", &CSettingsGroup::GetAttribute);
    group->Method("CopyTo", &CopyTo);
    AddClass(core, group);

    CCl<GroupPtr>* pointer = Class<GroupPtr>("SettingsGroupPtrT");
    pointer->AddConstructor(HostNew<i::GenericConstructor>(i::ClassIdentity<GroupPtr>(), &i::MatchParamList<CSettingsGroup*>,
                                                           &i::DescribeParamList<CSettingsGroup*>, &NewGroupPtr, Adopt(1), false, 1));
    pointer->Method("get", &Get);
    AddClass(core, pointer);

    CCl<CSettings>* settings = Class<CSettings>("CSettings");
    settings->SetFollowsObjects(true);
    settings->Base<CSettingsGroup>();
    settings->Constructor<>();
    settings->Method("LoadXml", &CSettings::LoadXml);
    settings->Method("LoadXmlDirect", &CSettings::LoadXmlDirect);
    AddClass(core, settings);
}

} // namespace lua
} // namespace qv
