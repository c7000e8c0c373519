/*
 * Holds the data one brick type is built from (shape, hit points, mass, sounds, pictures by hp,
 * effects) and moves it between settings groups, memory and XML. Load fills a template from a
 * group, correcting out-of-range values on the way, and SaveXml writes the fields back as a
 * "brick_template" element. Pictures sit in a map sorted by hp, which AddPicture fills and the two
 * picture lookups read. Copying, assigning and cloning all go through the copy constructor, so
 * each result owns its own effect records.
 */
#include "game/campaign/BrickTemplate.h"

#include <algorithm>

#include "game/campaign/KDSettings.h"
#include "game/services/DataValues.h"
#include "qv/graphics/Color.h"
#include "qv/gui/TemplateValues.h"
#include "qv/misc/StringUtils.h"

namespace kd {

namespace {

/// Clamp that also turns NaN into `lo`.
float ClampData(float value, float lo, float hi)
{
    // Comparisons with NaN are false, so the negated test catches it; a plain "value < lo" would
    // let NaN through to the result.
    if (!(value >= lo))
        return lo;
    return std::min(value, hi);
}

} // namespace

// A new template belongs to the first settings set, if there is one. The constructor that loads
// from a group does not do this, and Load leaves m_Setting alone.
CBrickTemplate::CBrickTemplate()
{
    const auto& sets = CKDSettings::Instance().GetSets();
    if (!sets.empty())
        m_Setting = sets.front().id;
}

CBrickTemplate::CBrickTemplate(const qv::core::CSettingsGroup& group) { Load(group); }

CBrickTemplate::CBrickTemplate(const CBrickTemplate& other)
    : qv::misc::CRefCountedObj(other), m_Id(other.m_Id), m_Setting(other.m_Setting), m_Pictures(other.m_Pictures),
      m_Shape(other.m_Shape), m_ShapeSize(other.m_ShapeSize), m_MaxHp(other.m_MaxHp),
      m_HpFromHardSide(other.m_HpFromHardSide), m_Flags(other.m_Flags), m_Mass(other.m_Mass), m_Angle(other.m_Angle),
      m_Score(other.m_Score), m_LightK(other.m_LightK), m_PhysicalState(other.m_PhysicalState),
      m_RestrainDirection(other.m_RestrainDirection), m_Sound(other.m_Sound),
      m_InvulnerableSound(other.m_InvulnerableSound), m_FeedBack(other.m_FeedBack)
{
    // Effect records are cloned, never shared: a running brick's renderers
    // must not see edits of the stored template.
    if (other.m_DestroyEffect)
        m_DestroyEffect = other.m_DestroyEffect->Clone();
    m_Effects.reserve(other.m_Effects.size());
    // Null entries are copied as null, so each effect keeps its position in the list.
    for (const EffectDataPtr& e : other.m_Effects)
        m_Effects.push_back(e ? e->Clone() : e);
}

// Copy and swap: all cloning happens before this object changes, so an exception there leaves it
// as it was. The old contents go away with the temporary.
CBrickTemplate& CBrickTemplate::operator=(const CBrickTemplate& other)
{
    if (this != &other)
    {
        CBrickTemplate copy(other);
        Swap(copy);
    }
    return *this;
}

CBrickTemplate::~CBrickTemplate() = default;

// True on the first call for this object and false from then on. The flag changes even on a const
// template, and neither copying nor Swap carries it over.
bool CBrickTemplate::NoteBrickWithoutMass() const
{
    const bool first = !m_BrickWithoutMassNoted;
    m_BrickWithoutMassNoted = true;
    return first;
}

// A new data field has to be added both here and in the copy constructor, or assignment silently
// loses it.
void CBrickTemplate::Swap(CBrickTemplate& other)
{
    std::swap(m_Id, other.m_Id);
    std::swap(m_Setting, other.m_Setting);
    std::swap(m_Pictures, other.m_Pictures);
    std::swap(m_Shape, other.m_Shape);
    std::swap(m_ShapeSize, other.m_ShapeSize);
    std::swap(m_MaxHp, other.m_MaxHp);
    std::swap(m_HpFromHardSide, other.m_HpFromHardSide);
    std::swap(m_Flags, other.m_Flags);
    std::swap(m_Mass, other.m_Mass);
    std::swap(m_Angle, other.m_Angle);
    std::swap(m_Score, other.m_Score);
    std::swap(m_LightK, other.m_LightK);
    std::swap(m_PhysicalState, other.m_PhysicalState);
    std::swap(m_RestrainDirection, other.m_RestrainDirection);
    std::swap(m_DestroyEffect, other.m_DestroyEffect);
    std::swap(m_Effects, other.m_Effects);
    std::swap(m_Sound, other.m_Sound);
    std::swap(m_InvulnerableSound, other.m_InvulnerableSound);
    std::swap(m_FeedBack, other.m_FeedBack);
}

boost::intrusive_ptr<CBrickTemplate> CBrickTemplate::Clone() const
{
    return boost::intrusive_ptr<CBrickTemplate>(new CBrickTemplate(*this));
}

// The picture with the highest hp key, or null without pictures. The pointer leads into the map,
// so it must not outlive the template.
const ImageInfo* CBrickTemplate::GetLastPicture() const
{
    return m_Pictures.empty() ? nullptr : &m_Pictures.rbegin()->second;
}

void CBrickTemplate::Load(const qv::core::CSettingsGroup& group)
{
    m_Id = GetDataText(group, "id", m_Id);
    m_Shape = GetDataInt(group, "shape", 0);
    // Needs m_Shape to be read already, since the shape decides the height.
    SetShapeSize(GetDataVector(group, "size", qv::misc::Vector<float>(0.0f, 0.0f)));
    // Read before the images below, because AddPicture limits their hp to this value.
    m_MaxHp = std::max(1, GetDataInt(group, "max_hp", 1));
    // The upper limit lies just under the largest float, so an infinite mass becomes finite.
    m_Mass = ClampData(GetDataFloat(group, "mass", 0.0f), 0.0f, 3.0e38f);
    m_Angle = GetDataFloat(group, "angle", 0.0f);
    m_Score = GetDataInt(group, "score", 0);
    m_Flags = GetDataUInt(group, "flag", 0);
    m_LightK = ClampData(GetDataFloat(group, "light_k", 0.0f), 0.0f, 1.0f);
    m_PhysicalState = GetDataInt(group, "physical_state", 0);
    m_RestrainDirection = GetDataVector(group, "move_restraint", qv::misc::Vector<float>(0.0f, 0.0f));
    m_HpFromHardSide = std::max(1, GetDataInt(group, "hp_from_hard_side", 1));

    m_DestroyEffect.reset();
    // The destruction effect is described by attributes of the brick's own group, not by a child
    // element.
    if (!GetDataText(group, "destruction_effect", "").empty())
        m_DestroyEffect = CreateEffectData(group);

    m_Sound = GetDataText(group, "sound", "");
    m_InvulnerableSound = GetDataText(group, "invulnerable_sound", "");
    m_FeedBack = GetDataText(group, "feed_back", "");

    const std::string gem = GetDataText(group, "gem_effect", "");
    if (!gem.empty())
        m_Effects.push_back(CEffectDataFactory::Instance().CreatePredefinedEffectData(gem));

    for (const qv::core::CSettingsGroup* child = group.GetFirstChildRef(); child; child = child->GetNextSiblingRef())
    {
        const qv::StringA88& name = child->GetId();
        if (name.Compare("image") == 0)
        {
            int hp = GetDataInt(*child, "hp", 0);
            // An image without hp, or with hp 0, goes one above the highest key so far, or to 1 if
            // it is the first. Three such images get 1, 2 and 3; with max_hp 2 the third is
            // limited to 2 and replaces the second.
            if (hp == 0)
                hp = m_Pictures.empty() ? 1 : m_Pictures.rbegin()->first + 1;
            ImageInfo info(*child);
            info.GetImage().SetRect(GetDataRect(*child, "rect", qv::misc::Rect<float>()));
            info.GetImage().SetColor(qv::gui::GetColorValue(*child, qv::StringA88("color")));
            AddPicture(hp, info);
        }
        else if (name.Compare("effect") == 0 || name.Compare("predefined_effect") == 0)
            m_Effects.push_back(CreateEffectData(*child));
    }
}

void CBrickTemplate::SaveXml(qv::misc::CXmlElement& parent) const
{
    qv::misc::CXmlElement e(parent, "brick_template");
    e.Attr("id", m_Id);
    e.Attr("shape", qv::misc::IntToString(m_Shape));
    e.Attr("size", qv::misc::FloatVectorToString(m_ShapeSize));
    e.Attr("max_hp", qv::misc::IntToString(m_MaxHp));
    e.Attr("mass", qv::misc::FloatToString(m_Mass));
    e.Attr("angle", qv::misc::FloatToString(m_Angle));
    e.Attr("score", qv::misc::IntToString(m_Score));
    e.Attr("flag", qv::misc::IntToString(static_cast<int>(m_Flags)));
    e.Attr("light_k", qv::misc::FloatToString(m_LightK));
    e.Attr("physical_state", qv::misc::IntToString(m_PhysicalState));
    e.Attr("move_restraint", qv::misc::FloatVectorToString(m_RestrainDirection));
    e.Attr("hp_from_hard_side", qv::misc::IntToString(m_HpFromHardSide));
    e.Attr("feed_back", m_FeedBack);
    e.Attr("destruction_effect", m_DestroyEffect ? m_DestroyEffect->GetId() : std::string());
    e.Attr("sound", m_Sound);
    e.Attr("invulnerable_sound", m_InvulnerableSound);
    for (const auto& p : m_Pictures)
    {
        qv::misc::CXmlElement image(e, "image");
        image.Attr("hp", qv::misc::IntToString(p.first));
        image.Attr("image_id", p.second.GetImageId().c_str());
        image.Attr("rect", qv::misc::FloatRectToString(p.second.GetImage().GetRect()));
        image.Attr("color", qv::graphics::ColorToString(p.second.GetImage().GetColor()));
    }
    // Null entries are possible in the list and are skipped.
    for (const EffectDataPtr& data : m_Effects)
        if (data)
            data->Save(e);
}

void CBrickTemplate::SetShapeSize(const qv::misc::Vector<float>& size)
{
    // A negative or NaN width becomes 0.
    const float width = std::max(0.0f, size.X);
    float height;
    // Only a rectangle uses the given height. For a width of 40, a circle gets height 40 and any
    // other shape about 34.64.
    if (m_Shape == ShapeRectangle)
        height = std::max(0.0f, size.Y);
    else if (m_Shape == ShapeCircle)
        height = width;
    else
        height = width * 0.8660254f; // an equilateral triangle
    m_ShapeSize = qv::misc::Vector<float>(width, height);
}

void CBrickTemplate::AddPicture(int hp, const ImageInfo& info)
{
    // The inner max keeps the upper bound from falling below 0, which std::clamp requires. With
    // m_MaxHp 3, hp 5 is stored under 3, replacing a picture already there.
    m_Pictures[std::clamp(hp, 0, std::max(0, m_MaxHp))] = info;
}

const ImageInfo* CBrickTemplate::FindImage(int hp) const
{
    // The entry with the greatest key not above hp.
    auto it = m_Pictures.upper_bound(hp);
    // All keys are above hp, or the map is empty, so there is no earlier entry to step back to.
    // With pictures at 1, 3 and 5, hp 4 finds the one at 3, while hp 0 ends here.
    if (it == m_Pictures.begin())
        return nullptr;
    return &std::prev(it)->second;
}

BrickTemplatePtr FindBrickTemplate(const std::string& id) { return CKDSettings::Instance().FindBrickTemplate(id); }

} // namespace kd
