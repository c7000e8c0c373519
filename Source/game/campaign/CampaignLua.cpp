/*
 * Binds the campaign model to Lua through qvbind. Three builder functions each describe one C++
 * class, and RegisterLuaApi gathers the results, together with the table g_Campaigns, under kd.le
 * and hands the finished tree to the host. Small free functions stand between script and model
 * where a member cannot be bound as it is: to return a copy, to turn a pointer into a reference,
 * or to reach through a smart pointer.
 */
#include "game/campaign/CampaignLua.h"

#include "game/campaign/BrickTemplate.h"
#include "game/campaign/Campaign.h"
#include "game/campaign/ObjectDescriptions.h"
#include "qv/lua/qvbind/Bind.h"

namespace kd {
namespace le {

namespace {

// Texts a script keeps are copies: the campaign may be gone by the time the
// script reads them.
const std::string GetId(const CCampaign& c) { return c.GetId(); }
const std::string GetGUIDStr(const CCampaign& c) { return c.GetGUIDStr(); }

// Returns a reference, so no texture is copied here; its lifetime stays tied to the campaign's
// list, which is why it is registered together with ThumbnailsOf.
qv::graphics::CTexture& GetLevelThumbnail(CCampaign& c, unsigned index) { return *c.GetLevelThumbnail(index); }
const void* ThumbnailsOf(const CCampaign& c) { return c.ThumbnailList(); }

const kd::CBrickTemplate* GetTemplateProperty(Brick* brick) { return brick->Template.get(); }
// Takes the same pointer type that the getter returns, since Property pairs the two; the
// assignment goes through the smart pointer, not around it.
void SetTemplateProperty(Brick* brick, const kd::CBrickTemplate* brickTemplate) { brick->Template = brickTemplate; }

qvbind::i::CCl<CCampaign>* DeclareCampaign()
{
    using namespace qvbind;
    // A campaign a script looked up in the list is a list element: it, and
    // what it hands out, become destroyed objects once the campaign goes.
    // A thumbnail goes too when the campaign empties its thumbnails list.
    i::CCl<CCampaign>* c = Class<CCampaign>("CCampaign");
    c->SetFollowsObjects(true);
    // Flags are cast to double, the type of a Lua number. GetFilePath is overloaded on const, so
    // each address needs a cast to pick one overload. Bound member pointers carry no C++ default
    // arguments.
    c->Constant("FlagPlayerRatingAviable", static_cast<double>(CCampaign::FlagPlayerRatingAviable))
        .Constant("FlagEditable", static_cast<double>(CCampaign::FlagEditable))
        .Constant("FlagCanNotBeDelete", static_cast<double>(CCampaign::FlagCanNotBeDelete))
        .Constructor<>()
        .Method("Load", &CCampaign::Load)
        .Method("Save", &CCampaign::Save)
        .Method("GetId", &GetId)
        .Method("GetAverageRating", &CCampaign::GetAverageRating)
        .Method("GetFlags", &CCampaign::GetFlags)
        .Method("GetGUIDStr", &GetGUIDStr)
        .Method("GetLastUpdate", &CCampaign::GetLastUpdate)
        .Method("GetFilePath", static_cast<const std::string& (CCampaign::*)() const>(&CCampaign::GetFilePath))
        .Method("GetFilePath", static_cast<std::string& (CCampaign::*)()>(&CCampaign::GetFilePath))
        .Method("SetId", &CCampaign::SetId)
        .Method("SetAverageRating", &CCampaign::SetAverageRating)
        .Method("AddFlags", &CCampaign::AddFlags)
        .Method("RemFlags", &CCampaign::RemFlags)
        .Method("SetGUIDStr", &CCampaign::SetGUIDStr)
        .Method("SetLastUpdate", &CCampaign::SetLastUpdate)
        .Method("SetBonusBrickTemplate", &CCampaign::SetBonusBrickTemplate)
        .Method("SetFilePath", &CCampaign::SetFilePath)
        .Method("EnumLevels", &CCampaign::EnumLevels);
    // A free function that takes the class, so the method chain stops here and starts again from c
    // below.
    i::AddElementMethod(c, "GetLevelThumbnail", &GetLevelThumbnail, &ThumbnailsOf);
    c->Method("LoadLevelsThumbnails", &CCampaign::LoadLevelsThumbnails)
        .Method("SetMinVersion", &CCampaign::SetMinVersion)
        .Method("GetMinVersion", &CCampaign::GetMinVersion);
    return c;
}

qvbind::i::CCl<CCampaigns>* DeclareCampaigns()
{
    using namespace qvbind;
    i::CCl<CCampaigns>* c = Class<CCampaigns>("CCampaigns");
    // RemoveCampaign is registered twice under one name, for a campaign object and for a string;
    // without the casts the address would be ambiguous and not compile.
    c->Constructor<>()
        .Method("GetCampaign", &CCampaigns::GetCampaign)
        .Method("RemoveCampaign", static_cast<bool (CCampaigns::*)(const CCampaign&)>(&CCampaigns::RemoveCampaign))
        .Method("RemoveCampaign", static_cast<bool (CCampaigns::*)(const std::string&)>(&CCampaigns::RemoveCampaign))
        .Method("GetCampaignByGUID", &CCampaigns::GetCampaignByGUID)
        .Method("MakeFilePath", &CCampaigns::MakeFilePath)
        .Method("Load", &CCampaigns::Load)
        .Method("Save", &CCampaigns::Save)
        .Method("AddCampaign", &CCampaigns::AddCampaign)
        .Method("EnumCampaigns", &CCampaigns::EnumCampaigns)
        .Method("ClearCache", &CCampaigns::ClearCache);
    return c;
}

// Declares no constructor, unlike the two campaign classes.
qvbind::i::CCl<Brick>* DeclareBrick()
{
    using namespace qvbind;
    i::CCl<Brick>* c = Class<Brick>("Brick");
    c->Method("SetTemplate", &Brick::SetTemplate);
    c->AddMember("Template", Property(&GetTemplateProperty, &SetTemplateProperty));
    // These are bound straight to the fields, with no accessor in between, unlike Template above.
    c->Member("PhysicalState", &Brick::PhysicalState)
        .Member("Mass", &Brick::Mass)
        .Member("Hp", &Brick::Hp)
        .Member("Flags", &Brick::Flags)
        .Member("Score", &Brick::Score)
        .Member("LightK", &Brick::LightK);
    return c;
}

} // namespace

void RegisterLuaApi(qvbind::CHost& host)
{
    using namespace qvbind;
    // On failure nothing has been built yet, so returning without EndDeclarations leaves no
    // half-made namespace.
    if (!BeginDeclarations(&host))
    {
        host.ReportError("%s", "kd.le: host stack overflow; the campaign API is not published");
        return;
    }
    i::Namespace* kd = NewNamespace("kd");
    i::Namespace* le = NewNamespace("le");
    AddClass(le, DeclareCampaign());
    // A nested table, not an object: scripts call kd.le.g_Campaigns.Instance to reach the list.
    i::Namespace* campaigns = NewNamespace("g_Campaigns");
    AddFunction(campaigns, Function("Instance", &CCampaigns::Instance));
    AddNamespace(le, campaigns);
    AddClass(le, DeclareCampaigns());
    AddClass(le, DeclareBrick());
    AddNamespace(kd, le);
    // Inserted last, once le is complete and attached to kd, so the host receives the whole tree
    // in one step.
    host.Insert(kd);
    EndDeclarations();
}

} // namespace le
} // namespace kd
