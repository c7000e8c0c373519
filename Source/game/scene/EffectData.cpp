/*
 * Turns settings elements into brick effect records, writes the records back as XML and makes
 * their renderers. CreateEffectData picks the record class from the element's name and type.
 * CreateDataOfKind then finds the group that holds the values, either the element itself or a
 * looked-up definition, constructs the record with its id and type name, and calls Load. Most Load
 * methods pass the current field as the fallback, so constructor defaults survive absent
 * attributes. Clone yields an independent record, while CreateRenderer hands the renderer a
 * counted pointer to the same one. IsEqual overrides run the base check first, then compare their
 * own fields.
 */
#include "game/scene/EffectData.h"

#include <algorithm>

#include "game/services/DataValues.h"
#include "game/scene/EffectDefinitions.h"
#include "game/scene/EffectRenderers.h"
#include "game/services/GameHelpers.h"
#include "qv/gui/TemplateValues.h"
#include "qv/misc/StringUtils.h"

namespace kd {

namespace {

// The key is built on the first call and reused, so the returned reference stays valid between
// calls and lookups don't construct a new string each time.
const qv::StringA88& IdKey()
{
    static const qv::StringA88 key("id");
    return key;
}

const qv::StringA88& TypeKey()
{
    static const qv::StringA88 key("type");
    return key;
}

/// The record's class when it is `T`, else null (null records too).
template <class T>
const T* SameKind(const EffectDataPtr& other)
{
    // A dynamic_cast of a null pointer gives null, so no separate null test is needed before it.
    return dynamic_cast<const T*>(other.get());
}

void ReadType(CBaseEffectData& data, const qv::core::CSettingsGroup& element)
{
    // The current type name is the fallback, so the name given to the constructor stays when the
    // element has no "type".
    data.SetTypeName(GetDataText(element, "type", data.GetTypeName()));
}

} // namespace

// ---------------------------------------------------------------------------
// Base record

CBaseEffectData::CBaseEffectData(const std::string& id, const std::string& typeName) : m_Id(id), m_TypeName(typeName)
{
}

CBaseEffectData::~CBaseEffectData() = default;

// Builds a plain base record, so a subclass with no override of its own would lose its class and
// fields here; every derived record therefore overrides it.
EffectDataPtr CBaseEffectData::Clone() const { return EffectDataPtr(new CBaseEffectData(m_Id, m_TypeName)); }

void CBaseEffectData::Load(const qv::core::CSettingsGroup& element) { ReadType(*this, element); }

void CBaseEffectData::Save(qv::misc::CXmlElement&) const {}

bool CBaseEffectData::IsEditable() const { return false; }

// Null means there is no dialog for this kind, so callers must test the result before using it.
boost::intrusive_ptr<qv::gui::CWindow> CBaseEffectData::CreateEditWindow() { return nullptr; }

// Light records don't override this, so they get the renderer that draws nothing as well.
EffectRendererPtr CBaseEffectData::CreateRenderer() { return EffectRendererPtr(new CBaseEffectRenderer); }

bool CBaseEffectData::IsEqual(const EffectDataPtr& other) const
{
    // The null test comes first, which lets overrides call this and then use `other` freely. Only
    // id and type name are compared here; each override adds the class test with SameKind.
    return other && other->m_Id == m_Id && other->m_TypeName == m_TypeName;
}

void CBaseEffectData::ResetToDefaults() {}

// ---------------------------------------------------------------------------
// Image

CImageEffectData::CImageEffectData(const std::string& id, const std::string& typeName) : CBaseEffectData(id, typeName)
{
}

EffectDataPtr CImageEffectData::Clone() const
{
    // The image copy clones the animation timer, so the clone animates on its own.
    return EffectDataPtr(new CImageEffectData(*this));
}

void CImageEffectData::Load(const qv::core::CSettingsGroup& element)
{
    m_Image.SetImageId(qv::String<char, 88>(element.GetValue(qv::StringA88("texture"))));
    m_PreDraw = GetDataBool(element, "pre_draw", m_PreDraw);
    ReadType(*this, element);
}

// The type is not written because the definition supplies it. When the factory reads this element
// back it uses only the id: pre_draw and texture are then loaded from the definition, not from
// these attributes.
void CImageEffectData::Save(qv::misc::CXmlElement& parent) const
{
    qv::misc::CXmlElement e(parent, "predefined_effect");
    e.Attr("id", m_Id);
    e.Attr("pre_draw", qv::misc::BoolToString(m_PreDraw));
    e.Attr("texture", m_Image.GetImageId().c_str());
}

EffectRendererPtr CImageEffectData::CreateRenderer()
{
    // Wrapping `this` in a new intrusive_ptr joins the existing owners, as the count lives in the
    // object itself. The record must therefore be heap-allocated, as the factory and Clone do.
    // Later changes to the record concern the renderer's record too, since nothing is copied here.
    return EffectRendererPtr(new CImageEffectRenderer(boost::intrusive_ptr<CImageEffectData>(this)));
}

bool CImageEffectData::IsEqual(const EffectDataPtr& other) const
{
    if (!CBaseEffectData::IsEqual(other))
        return false;
    const CImageEffectData* o = SameKind<CImageEffectData>(other);
    // Compare returns 0 for equal ids. Images are matched by id alone, so two records at different
    // points of their animation still count as equal.
    return o && o->m_PreDraw == m_PreDraw && o->m_Image.GetImageId().Compare(m_Image.GetImageId()) == 0;
}

// ---------------------------------------------------------------------------
// Particles

CParticleEffectData::CParticleEffectData(const std::string& id, const std::string& typeName)
    : CBaseEffectData(id, typeName)
{
}

EffectDataPtr CParticleEffectData::Clone() const { return EffectDataPtr(new CParticleEffectData(*this)); }

void CParticleEffectData::Load(const qv::core::CSettingsGroup& element)
{
    // This fills the particle id and leaves m_Id as constructed. The factory passes the
    // definition's id to the constructor and loads from that same definition, so there the two
    // agree.
    m_ParticleId = GetDataText(element, "id", m_ParticleId);
    m_PreDraw = GetDataBool(element, "pre_draw", m_PreDraw);
    m_Relative = GetDataBool(element, "relative", m_Relative);
    ReadType(*this, element);
}

// The id is enough for the factory to find the definition again, and pre_draw and relative are
// then read from it. Values changed through the setters are not part of the output.
void CParticleEffectData::Save(qv::misc::CXmlElement& parent) const
{
    qv::misc::CXmlElement e(parent, "predefined_effect");
    e.Attr("id", m_Id);
}

EffectRendererPtr CParticleEffectData::CreateRenderer()
{
    return EffectRendererPtr(new CParticleEffectRenderer(boost::intrusive_ptr<CParticleEffectData>(this)));
}

bool CParticleEffectData::IsEqual(const EffectDataPtr& other) const
{
    if (!CBaseEffectData::IsEqual(other))
        return false;
    const CParticleEffectData* o = SameKind<CParticleEffectData>(other);
    return o && o->m_PreDraw == m_PreDraw && o->m_Relative == m_Relative && o->m_ParticleId == m_ParticleId;
}

// ---------------------------------------------------------------------------
// Phasing

CPhasingEffectData::CPhasingEffectData(const std::string& id, const std::string& typeName)
    : CBaseEffectData(id, typeName)
{
}

EffectDataPtr CPhasingEffectData::Clone() const { return EffectDataPtr(new CPhasingEffectData(*this)); }

void CPhasingEffectData::Load(const qv::core::CSettingsGroup& element)
{
    m_Period = GetDataFloat(element, "phasing_period", m_Period);
    m_Alpha = GetDataInt(element, "phasing_alpha", m_Alpha);
    m_AlphaChangeTime = GetDataFloat(element, "phasing_alpha_change_time", m_AlphaChangeTime);
    m_TimeOffset = GetDataFloat(element, "phasing_time_offset", m_TimeOffset);
    // Must follow the reads above, because the limits depend on the period just loaded. With
    // period 1000 a change time of 1500 becomes 1000; with the default period 0 the default 100
    // becomes 0. The min and max keep the lower limit at or below the upper one for a negative
    // period, which std::clamp requires: period -50 gives the range -50 to 0. The setters do not
    // apply this limit.
    m_AlphaChangeTime = std::clamp(m_AlphaChangeTime, std::min(0.0f, m_Period), std::max(0.0f, m_Period));
    ReadType(*this, element);
}

void CPhasingEffectData::Save(qv::misc::CXmlElement& parent) const
{
    qv::misc::CXmlElement e(parent, "effect");
    e.Attr("id", m_Id);
    // A literal rather than m_TypeName, so the factory recognises the element as phasing even if
    // the type name was changed by SetTypeName or by a loaded "type".
    e.Attr("type", "phasing_effect");
    e.Attr("phasing_period", qv::misc::FloatToString(m_Period));
    e.Attr("phasing_alpha", qv::misc::IntToString(m_Alpha));
    e.Attr("phasing_alpha_change_time", qv::misc::FloatToString(m_AlphaChangeTime));
    e.Attr("phasing_time_offset", qv::misc::FloatToString(m_TimeOffset));
}

EffectRendererPtr CPhasingEffectData::CreateRenderer()
{
    return EffectRendererPtr(
        new CPhasingEffectRenderer(boost::intrusive_ptr<CPhasingEffectData>(this), "bonus_main_timer"));
}

bool CPhasingEffectData::IsEqual(const EffectDataPtr& other) const
{
    if (!CBaseEffectData::IsEqual(other))
        return false;
    const CPhasingEffectData* o = SameKind<CPhasingEffectData>(other);
    // Floats are compared exactly, with no tolerance, so the smallest difference in a time makes
    // the records unequal.
    return o && o->m_AlphaChangeTime == m_AlphaChangeTime && o->m_Period == m_Period && o->m_Alpha == m_Alpha &&
           o->m_TimeOffset == m_TimeOffset;
}

// ---------------------------------------------------------------------------
// Light

CLightEffectData::CLightEffectData(const std::string& id, const std::string& typeName) : CBaseEffectData(id, typeName)
{
}

EffectDataPtr CLightEffectData::Clone() const { return EffectDataPtr(new CLightEffectData(*this)); }

void CLightEffectData::Load(const qv::core::CSettingsGroup& element)
{
    m_BigRadius = GetDataFloat(element, "big_radius", m_BigRadius);
    m_SmallRadius = GetDataFloat(element, "small_radius", m_SmallRadius);
    const qv::StringA88 color("color");
    // The presence test keeps the current colour when the attribute is absent, as the fallback
    // argument does for the radii.
    if (element.IsValue(color))
        qv::gui::ReadColorValue(element, color, m_Color); // a bad colour is logged and keeps the old one
    // Needs the big radius already loaded. With the default big radius 100, a small radius of 150
    // becomes 100 and one of -5 becomes 0. For a negative big radius such as -20 the range is -20
    // to 0, so the limits stay in the order std::clamp needs.
    m_SmallRadius = std::clamp(m_SmallRadius, std::min(0.0f, m_BigRadius), std::max(0.0f, m_BigRadius));
    ReadType(*this, element);
}

void CLightEffectData::Save(qv::misc::CXmlElement& parent) const
{
    qv::misc::CXmlElement e(parent, "effect");
    e.Attr("id", m_Id);
    e.Attr("type", "light_effect");
    e.Attr("big_radius", qv::misc::FloatToString(m_BigRadius));
    e.Attr("small_radius", qv::misc::FloatToString(m_SmallRadius));
}

bool CLightEffectData::IsEqual(const EffectDataPtr& other) const
{
    if (!CBaseEffectData::IsEqual(other))
        return false;
    const CLightEffectData* o = SameKind<CLightEffectData>(other);
    return o && o->m_Color.Red == m_Color.Red && o->m_Color.Green == m_Color.Green &&
           o->m_Color.Blue == m_Color.Blue && o->m_Color.Alpha == m_Color.Alpha && o->m_BigRadius == m_BigRadius &&
           o->m_SmallRadius == m_SmallRadius;
}

// ---------------------------------------------------------------------------
// Float

CFloatEffectData::CFloatEffectData(const std::string& id, const std::string& typeName) : CBaseEffectData(id, typeName)
{
}

EffectDataPtr CFloatEffectData::Clone() const { return EffectDataPtr(new CFloatEffectData(*this)); }

// The type name stays as constructed; the factory has already passed "float_effect" by then.
// Period and amplitude are taken as given, with no range applied, so a period of 0 is kept.
void CFloatEffectData::Load(const qv::core::CSettingsGroup& element)
{
    m_Period = GetDataInt(element, "period", m_Period);
    m_Amplitude = GetDataFloat(element, "amplitude", m_Amplitude);
    m_Clockwise = GetDataBool(element, "clockwise", m_Clockwise);
}

void CFloatEffectData::Save(qv::misc::CXmlElement& parent) const
{
    qv::misc::CXmlElement e(parent, "effect");
    e.Attr("id", m_Id);
    e.Attr("type", "float_effect");
    e.Attr("period", qv::misc::IntToString(m_Period));
    e.Attr("amplitude", qv::misc::FloatToString(m_Amplitude));
    e.Attr("clockwise", qv::misc::BoolToString(m_Clockwise));
}

EffectRendererPtr CFloatEffectData::CreateRenderer()
{
    // The timer group is chosen by name, and it differs from the one phasing uses, so the two
    // effects are not tied to the same group.
    return EffectRendererPtr(
        new CFloatEffectRenderer(boost::intrusive_ptr<CFloatEffectData>(this), "visual_effects_timer"));
}

bool CFloatEffectData::IsEqual(const EffectDataPtr& other) const
{
    if (!CBaseEffectData::IsEqual(other))
        return false;
    const CFloatEffectData* o = SameKind<CFloatEffectData>(other);
    return o && o->m_Amplitude == m_Amplitude && o->m_Clockwise == m_Clockwise && o->m_Period == m_Period;
}

// ---------------------------------------------------------------------------
// Destruction

CDestructionEffectData::CDestructionEffectData(const std::string& id, const std::string& typeName)
    : CBaseEffectData(id, typeName)
{
}

// The implicit copy constructor would copy only the pointer and leave both records sharing one
// particle part, so the part is cloned separately. The static cast holds because
// CParticleEffectData::Clone creates exactly that class. A record that was never loaded has no
// part, and its clone has none either.
EffectDataPtr CDestructionEffectData::Clone() const
{
    boost::intrusive_ptr<CDestructionEffectData> copy(new CDestructionEffectData(m_Id, m_TypeName));
    if (m_Particle)
        copy->m_Particle = boost::static_pointer_cast<CParticleEffectData>(m_Particle->Clone());
    return copy;
}

void CDestructionEffectData::Load(const qv::core::CSettingsGroup& element)
{
    // Two lookups in a row: an element with destruction_effect="boom" leads to the definition
    // "boom", and if that has particle_effect="sparks", the particle part is built from the
    // definition "sparks". A failed lookup yields an empty group rather than null, so the chain
    // runs to its end and m_Particle is set after every Load.
    const qv::core::CSettingsGroup& first = FindEffectDefinition(GetDataText(element, "destruction_effect", ""));
    const qv::core::CSettingsGroup& second = FindEffectDefinition(GetDataText(first, "particle_effect", ""));
    m_Particle = new CParticleEffectData(second.GetValue(IdKey()), second.GetValue(TypeKey()));
    m_Particle->Load(second);
}

// Adds an attribute to the owner's element instead of opening a child. The factory looks for it
// only on elements named neither "effect" nor "predefined_effect", so the parent must not carry
// those names.
void CDestructionEffectData::Save(qv::misc::CXmlElement& parent) const { parent.Attr("destruction_effect", m_Id); }

EffectRendererPtr CDestructionEffectData::CreateRenderer()
{
    return EffectRendererPtr(new CDestructionEffectRenderer(boost::intrusive_ptr<CDestructionEffectData>(this)));
}

bool CDestructionEffectData::IsEqual(const EffectDataPtr& other) const
{
    if (!CBaseEffectData::IsEqual(other))
        return false;
    const CDestructionEffectData* o = SameKind<CDestructionEffectData>(other);
    if (!o)
        return false;
    // If either part is null, the records are equal only when both are. Past this point both
    // pointers can be dereferenced.
    if (!m_Particle || !o->m_Particle)
        return !m_Particle && !o->m_Particle;
    return m_Particle->IsEqual(o->m_Particle);
}

// ---------------------------------------------------------------------------
// Factory

CEffectDataFactory& CEffectDataFactory::Instance()
{
    // The object is created on first use and never deleted, so the reference also stays valid
    // while other static objects are destroyed at exit.
    static CEffectDataFactory* factory = new CEffectDataFactory;
    return *factory;
}

// Resolves the element again by the same rules as CreateEffectData, this time to find the source
// group, id and type name. The caller must pick the T that fits the element, since T's Load
// decides which attributes are read. While `source` stays null, the T is returned with empty id
// and type name and its default fields.
template <class T>
EffectDataPtr CEffectDataFactory::CreateDataOfKind(const qv::core::CSettingsGroup& element) const
{
    const qv::StringA88& name = element.GetId();
    const qv::core::CSettingsGroup* source = nullptr;
    std::string id;
    std::string typeName;
    if (name.Compare("effect") == 0)
    {
        const std::string& type = element.GetValue(TypeKey());
        if (type == "phasing_effect" || type == "light_effect" || type == "float_effect")
        {
            source = &element;
            id = element.GetValue(IdKey());
            typeName = type;
        }
    }
    else if (name.Compare("predefined_effect") == 0)
    {
        const qv::core::CSettingsGroup& definition = FindEffectDefinition(element.GetValue(IdKey()));
        // A missing definition is recognised by address, as the lookup then returns the shared
        // Empty() group. `definition` must stay a reference: a local copy would have a different
        // address and always look found.
        if (&definition != &qv::core::CSettingsGroup::Empty())
        {
            source = &definition;
            id = definition.GetValue(IdKey());
            typeName = definition.GetValue(TypeKey());
        }
    }
    else
    {
        const std::string& destruction = element.GetValue(qv::StringA88("destruction_effect"));
        const std::string& gem = element.GetValue(qv::StringA88("gem_effect"));
        if (!destruction.empty())
        {
            // The owner's element is the source here, not a definition, because
            // CDestructionEffectData::Load does the lookups itself starting from this attribute.
            // The type name is set by hand, as this form carries no "type" for the effect.
            source = &element;
            id = destruction;
            typeName = "destruction_effect";
        }
        else if (!gem.empty())
            return CreatePredefinedEffectData(gem);
    }
    boost::intrusive_ptr<T> data(new T(id, typeName));
    if (source)
        data->Load(*source);
    return data;
}

// Chooses the record class only; reading is left to CreateDataOfKind. A type that matches no case
// falls through to the last line, so an "effect" of an unknown type gives a base record without
// even the element's id.
EffectDataPtr CEffectDataFactory::CreateEffectData(const qv::core::CSettingsGroup& element) const
{
    const qv::StringA88& name = element.GetId();
    if (name.Compare("effect") == 0)
    {
        const std::string& type = element.GetValue(TypeKey());
        if (type == "phasing_effect")
            return CreateDataOfKind<CPhasingEffectData>(element);
        if (type == "light_effect")
            return CreateDataOfKind<CLightEffectData>(element);
        if (type == "float_effect")
            return CreateDataOfKind<CFloatEffectData>(element);
    }
    else if (name.Compare("predefined_effect") == 0)
    {
        // For an unknown id the lookup gives the empty group, whose type matches neither case
        // below, so the empty base record is returned.
        const std::string& type = FindEffectDefinition(element.GetValue(IdKey())).GetValue(TypeKey());
        if (type == "gem_brick_effect")
            return CreateDataOfKind<CImageEffectData>(element);
        if (type == "particle_effect")
            return CreateDataOfKind<CParticleEffectData>(element);
    }
    else
    {
        // Tested before the gem, so an element with both attributes yields only the destruction
        // record.
        if (!element.GetValue(qv::StringA88("destruction_effect")).empty())
            return CreateDataOfKind<CDestructionEffectData>(element);
        const std::string& gem = element.GetValue(qv::StringA88("gem_effect"));
        if (!gem.empty())
            return CreatePredefinedEffectData(gem);
    }
    return EffectDataPtr(new CBaseEffectData(std::string(), std::string()));
}

// Wraps the id in a temporary element so that gems and written predefined_effect elements take the
// same path. The recursion ends after one step, since this name never reaches the gem branch. The
// temporary may go out of scope on return because the record is loaded from the definition, not
// from it.
EffectDataPtr CEffectDataFactory::CreatePredefinedEffectData(const std::string& id) const
{
    qv::core::CSettingsGroup predefined(qv::StringA88("predefined_effect"));
    predefined.AddValue(IdKey(), id);
    return CreateEffectData(predefined);
}

EffectDataPtr CreateEffectData(const qv::core::CSettingsGroup& element)
{
    return CEffectDataFactory::Instance().CreateEffectData(element);
}

} // namespace kd
