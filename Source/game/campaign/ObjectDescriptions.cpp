/*
 * Reads and writes the four kinds of placed objects, each adding its own values to the common part
 * in Object. A brick is tied to a brick template found by id, so the templates must be loaded
 * before bricks are read. A special object takes its parameter class, image and size from its
 * template id, and the file's values are then read over them. Writers put out attributes first and
 * child elements after them.
 */
#include "game/campaign/ObjectDescriptions.h"

#include <algorithm>
#include <utility>

#include "game/services/DataValues.h"
#include "game/services/GameHelpers.h"
#include "qv/graphics/Image.h"
#include "qv/misc/StringUtils.h"

namespace kd {
namespace le {

namespace {

using Group = qv::core::CSettingsGroup;

const char* const kScriptKeys[3] = {"script0", "script1", "script2"};

} // namespace

// ---------------------------------------------------------------------------
// Brick

void Brick::Read(const Group& element)
{
    ReadObject(element);
    // An id that names no loaded template leaves the brick without one (the
    // level builder skips such bricks) and is kept for writing.
    const std::string templateId = GetDataText(element, "template", "");
    // At most one of the two members is filled: the template when the id is known, otherwise the
    // id as text.
    Template = kd::FindBrickTemplate(templateId);
    UnknownTemplateId = Template ? std::string() : templateId;
    // The default is 0 here, so a missing "ps" resets the state, while the values below keep their
    // current content.
    PhysicalState = GetDataInt(element, "ps", 0);
    RestrainDir = GetDataVector(element, "restrain_dir", RestrainDir);
    Mass = GetDataFloat(element, "mass", Mass);
    Hp = GetDataInt(element, "hp", Hp);
    // The raw value is adjusted below. For example 9 (1 + 8) loses bit 8 and gains 16 and 32,
    // which gives 49; reading a saved 49 again changes nothing.
    Flags = GetDataUInt(element, "flags", Flags);
    Score = GetDataInt(element, "score", Score);
    LightK = GetDataFloat(element, "lightk", LightK);
    // Bit 8 stands for bits 16 and 32 together.
    if (Flags & 8u)
        Flags = (Flags & ~0x38u) | 0x30u;
    BGroup = GetDataText(element, "b_group", BGroup);
    for (size_t i = 0; i < Scripts.size(); ++i)
        Scripts[i] = GetDataText(element, kScriptKeys[i], Scripts[i]);

    static const qv::StringA88 effect("effect"), predefined("predefined_effect"), bonus("bonus");
    // Both element names feed one list, so effects keep their document order across the two.
    for (const Group* c = element.GetFirstChildRef(); c; c = c->GetNextSiblingRef())
        if (c->GetId() == effect || c->GetId() == predefined)
            Effects.push_back(kd::CreateEffectData(*c));
    for (const Group* c = element.GetFirstChildRef(); c; c = c->GetNextSiblingRef())
        if (c->GetId() == bonus)
            ReadBonusRow(*c, Bonuses);
}

void Brick::Write(qv::misc::CXmlElement& parent) const
{
    qv::misc::CXmlElement e(parent, "brick");
    WriteObjectAttributes(e);
    // Writing the unknown id back keeps the reference when a level is saved while its template is
    // not loaded.
    e.Attr("template", Template ? Template->GetId() : UnknownTemplateId);
    e.Attr("ps", qv::misc::IntToString(PhysicalState));
    e.Attr("restrain_dir", qv::misc::FloatVectorToString(RestrainDir));
    e.Attr("mass", qv::misc::FloatToString(Mass));
    e.Attr("hp", qv::misc::IntToString(Hp));
    e.Attr("flags", qv::misc::UIntToString(Flags));
    e.Attr("score", qv::misc::IntToString(Score));
    e.Attr("lightk", qv::misc::FloatToString(LightK));
    e.Attr("b_group", BGroup);
    for (size_t i = 0; i < Scripts.size(); ++i)
        e.Attr(kScriptKeys[i], Scripts[i]);
    Anim.Write(e);
    WriteBonusRows(e, "bonus", Bonuses);
    for (const auto& data : Effects)
        data->Save(e);
}

// A first template supplies nearly all values, while a replacement leaves the brick's own ones and
// refits the size. A brick whose id was unknown when read counts as having none, so its mass,
// size, angle and flags are overwritten. Read assigns Template directly and so keeps the file's
// values.
void Brick::SetTemplate(const kd::CBrickTemplate& brickTemplate)
{
    // Must be noted before the reset below, after which Template is never null.
    const bool hadTemplate = Template != nullptr;
    Template.reset(&brickTemplate);
    UnknownTemplateId.clear();
    const kd::CBrickTemplate& t = brickTemplate;
    if (hadTemplate)
    {
        // The description keeps its own values; only the size is fitted to
        // the new shape.
        Size.X = std::max(0.0f, Size.X);
        // A rectangle keeps its own height and a circle takes its width as height. Other shapes
        // get the height of an equilateral triangle: a width of 40 gives about 34.64.
        if (t.GetShape() == kd::CBrickTemplate::ShapeRectangle)
            Size.Y = std::max(0.0f, Size.Y);
        else if (t.GetShape() == kd::CBrickTemplate::ShapeCircle)
            Size.Y = Size.X;
        else
            Size.Y = Size.X * 1.7320508f * 0.5f;
    }
    else
    {
        Mass = t.GetMass();
        LightK = t.GetLightCoefficient();
        Size = t.GetShapeSize();
        Angle = t.GetAngle();
        Flags = t.GetFlags();
        PhysicalState = t.GetPhysicalState();
        RestrainDir = t.GetRestrainDirection();
    }
    // Score, hit points and effects come from the new template in both cases.
    Score = t.GetScore();
    Hp = t.GetMaxHp();
    // Clones: a brick never shares effect data with its template.
    Effects.clear();
    for (const auto& data : t.GetEffects())
        Effects.push_back(data->Clone());
}

// ---------------------------------------------------------------------------
// Image

void Image::Read(const Group& element)
{
    Info.SetImageId(qv::String<char, 88>(GetDataText(element, "image_id", Info.GetImageId().c_str()).c_str()));
    ReadObject(element);
}

void Image::Write(qv::misc::CXmlElement& parent) const
{
    qv::misc::CXmlElement e(parent, "image");
    WriteObjectAttributes(e);
    e.Attr("image_id", Info.GetImageId().c_str());
    Anim.Write(e);
}

// ---------------------------------------------------------------------------
// Special-object parameters

void CSpecialObjectParam::Load(const Group&) {}

void CSpecialObjectParam::Save(qv::misc::CXmlElement&) const {}

// Each class with parameters of its own overrides this; otherwise a copy would be cut down to the
// base and lose them.
boost::intrusive_ptr<CSpecialObjectParam> CSpecialObjectParam::Clone() const
{
    return new CSpecialObjectParam(*this);
}

void CBlackHoleParam::Load(const Group& element)
{
    Radius = GetDataFloat(element, "radius", Radius);
    Mass = GetDataFloat(element, "mass", Mass);
    Clockwise = GetDataBool(element, "clockwise", Clockwise);
}

void CBlackHoleParam::Save(qv::misc::CXmlElement& element) const
{
    element.Attr("radius", qv::misc::FloatToString(Radius));
    element.Attr("mass", qv::misc::FloatToString(Mass));
    element.Attr("clockwise", qv::misc::BoolToString(Clockwise));
}

boost::intrusive_ptr<CSpecialObjectParam> CBlackHoleParam::Clone() const
{
    return new CBlackHoleParam(*this);
}

void CPortalParam::Load(const Group& element)
{
    ExitPortal = GetDataText(element, "exit_portal", ExitPortal);
}

void CPortalParam::Save(qv::misc::CXmlElement& element) const
{
    element.Attr("exit_portal", ExitPortal);
}

boost::intrusive_ptr<CSpecialObjectParam> CPortalParam::Clone() const
{
    return new CPortalParam(*this);
}

// ---------------------------------------------------------------------------
// Special object

SpecialObject::SpecialObject(const SpecialObject& other)
    : Object(other), Params(other.Params ? other.Params->Clone() : nullptr), Template(other.Template),
      ImageId(other.ImageId), ParticleId(other.ParticleId)
{
}

// The copy constructor clones the parameters, so two objects never share them after an assignment.
// The std::move must select the move assignment, because a plain copy here would call this
// operator again without end. If copying throws, this object is unchanged.
SpecialObject& SpecialObject::operator=(const SpecialObject& other)
{
    if (this != &other)
    {
        SpecialObject copy(other);
        *this = std::move(copy);
    }
    return *this;
}

void SpecialObject::Read(const Group& element)
{
    // The key must stay spelled the same here and in Write, or saved templates would not be found
    // again.
    Template = GetDataText(element, "tepmlate", Template);
    // Has to come before the two loads below, because it replaces Params and Size. An object
    // without a "size" attribute thus keeps the size of its template's image.
    SetTemplate(Template);
    if (!Params)
        Params = new CSpecialObjectParam;
    Params->Load(element);
    ReadObject(element);
}

void SpecialObject::Write(qv::misc::CXmlElement& parent) const
{
    qv::misc::CXmlElement e(parent, "special_object");
    WriteObjectAttributes(e);
    e.Attr("tepmlate", Template);
    if (Params)
        Params->Save(e);
    Anim.Write(e);
}

// The parameter class depends on the id alone, even when the settings have no entry for it.
// Previous parameters are discarded, and other ids get the base class, which holds no values, so
// Params is never null afterwards.
void SpecialObject::SetTemplate(const std::string& templateId)
{
    const Group* templates = kd::GetSettings().GetChildRef("SpecialObjects", true);
    const Group* t = templates ? templates->GetChildByAttributeRef("special_object", "id", templateId) : nullptr;

    if (templateId == "black_hole_special_object")
        Params = new CBlackHoleParam;
    else if (templateId == "entrance_portal_special_object")
        Params = new CPortalParam;
    else
        Params = new CSpecialObjectParam;

    // Without a settings entry both ids become empty instead of keeping those of the previous
    // template.
    ImageId = t ? t->GetValue("image_id") : std::string();
    ParticleId = t ? t->GetValue("particle_id") : std::string();

    const qv::graphics::CImage image{qv::String<char, 88>(ImageId.c_str())};
    Size = qv::misc::Vector<float>(image.GetRect().Width, image.GetRect().Height);
}

// ---------------------------------------------------------------------------
// Point light

void PointLight::Read(const Group& element)
{
    ReadObject(element);
    InnerCircle = GetDataFloat(element, "inner_circle", InnerCircle);
    OuterCircle = GetDataFloat(element, "outer_circle", OuterCircle);
}

// The animation goes last because it is a child element, and the circles are attributes of the
// start tag.
void PointLight::Write(qv::misc::CXmlElement& parent) const
{
    qv::misc::CXmlElement e(parent, "point_light");
    WriteObjectAttributes(e);
    e.Attr("inner_circle", qv::misc::FloatToString(InnerCircle));
    e.Attr("outer_circle", qv::misc::FloatToString(OuterCircle));
    Anim.Write(e);
}

} // namespace le
} // namespace kd
