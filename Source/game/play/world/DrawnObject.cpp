/*
 * Reads placed-object records from settings groups, copies them and writes them out again as XML
 * text. Loading takes the object's type first, uses it to find the picture and particle ids in the
 * shared type table, then reads the object's own attributes and hands the animation child to a
 * helper that builds one state per key. Saving runs the same way down: Save opens the element,
 * SaveAttributes fills its tag, and SaveAnimation nests the states, each written by its own
 * SaveText. The picture and particle ids are not written, so a reloaded record gets them from the
 * type table again.
 */
#include "game/play/world/DrawnObject.h"

#include <algorithm>
#include <string>

#include "game/services/DataValues.h"
#include "game/services/GameHelpers.h"
#include "game/services/XmlAttributes.h"
#include "qv/core/Settings.h"
#include "qv/gui/TemplateValues.h"
#include "qv/misc/StringUtils.h"

namespace kd {

namespace {

// A missing key leaves the colour as it was, the same rule the other optional attributes follow by
// passing their current value as the fallback.
void ReadColor(const qv::core::CSettingsGroup& group, const char* key, qv::graphics::Color& color)
{
    if (group.IsValue(key))
        qv::gui::ReadColorValue(group, qv::StringA88(key), color);
}

} // namespace

// ---------------------------------------------------------------------------
// Key states

void CDrawedObjectState::Load(const qv::core::CSettingsGroup& group)
{
    CAnimatedObjectState::Load(group);
    pos = GetDataVector(group, "pos", pos);
    size = GetDataVector(group, "size", size);
    angle = GetDataFloat(group, "angle", angle);
    ReadColor(group, "alpha", color);
}

void CDrawedObjectState::CopyFrom(const CAnimatedObjectState& other)
{
    CAnimatedObjectState::CopyFrom(other);
    // A state of another type derived from the base still gives its base fields; the four drawn
    // fields then keep their present values.
    if (const CDrawedObjectState* o = dynamic_cast<const CDrawedObjectState*>(&other)) {
        size = o->size;
        pos = o->pos;
        angle = o->angle;
        color = o->color;
    }
}

void CDrawedObjectState::SaveText(FILE* file) const
{
    WriteXmlFloatAttribute(file, "t", m_Time);
    WriteXmlIntAttribute(file, "ba", m_BeginAnim ? 1 : 0);
    WriteXmlIntAttribute(file, "pp", m_PathPosition.point);
    WriteXmlFloatAttribute(file, "pc", m_PathPosition.coefficient);
    WriteXmlVectorAttribute(file, "pos", pos);
    WriteXmlVectorAttribute(file, "size", size);
    WriteXmlFloatAttribute(file, "angle", angle);
    WriteXmlColorAttribute(file, "alpha", color);
}

// ---------------------------------------------------------------------------
// Drawn objects

void CDrawedObject::Load(const qv::core::CSettingsGroup& group)
{
    m_Type = GetDataText(group, "type", std::string()).c_str();
    const qv::core::CSettingsGroup* types = GetSettings().GetChildRef(qv::StringA88("UniqueSettingsObjects"));
    const qv::core::CSettingsGroup* entry =
        types ? types->GetChildByAttributeRef(qv::StringA88("object"), qv::StringA88("type"), m_Type.str(), true)
              : nullptr;
    // A type without a table entry leaves both ids as they were, which is empty on a new object.
    if (entry) {
        m_Image = GetDataText(*entry, "image", std::string()).c_str();
        m_Particle = GetDataText(*entry, "particle", std::string()).c_str();
    }
    // Unlike the placement values below, a missing id is not kept from before but becomes empty.
    m_Id = GetDataText(group, "id", std::string()).c_str();
    m_Pos = GetDataVector(group, "pos", m_Pos);
    m_Size = GetDataVector(group, "size", m_Size);
    ReadColor(group, "color", m_Color);
    m_Angle = GetDataFloat(group, "angle", m_Angle);
    m_Layer = GetDataUInt(group, "layer", m_Layer);
    if (const qv::core::CSettingsGroup* anim = group.GetChildRef(qv::StringA88("animation")))
        LoadAnimation(*anim);
}

void CDrawedObject::LoadAnimation(const qv::core::CSettingsGroup& group)
{
    m_Animation.isSnap = GetDataInt(group, "is_snap", 0) != 0;
    m_Animation.path = qv::misc::ConvertUtf8ToWide(GetDataText(group, "path", std::string()));
    m_Animation.pathPosition.point = GetDataInt(group, "pos_point", 0);
    // Clamped to the range 0 to 1: 1.5 is stored as 1 and -0.2 as 0.
    m_Animation.pathPosition.coefficient = std::min(1.0f, std::max(0.0f, GetDataFloat(group, "pos_coef", 0.0f)));
    // An absent or empty value keeps the current behavior, while a number outside 0 to 3, such as
    // 4 or -1, becomes 0.
    if (!group.GetValue("behavior").empty()) {
        const int behavior = GetDataInt(group, "behavior", 0);
        m_Animation.behavior = behavior >= 0 && behavior <= 3 ? behavior : 0;
    }
    // Without this, loading a second time into the same object would append the new states to the
    // old ones.
    m_Animation.states.clear();
    for (const qv::core::CSettingsGroup* g = group.GetChildRef(qv::StringA88("state")); g; g = g->GetNextSiblingRef()) {
        DrawedObjectStatePtr state(new CDrawedObjectState());
        state->Load(*g);
        m_Animation.states.push_back(state);
    }
}

// Only the ids are compared, so two objects with empty ids count as the same.
bool CDrawedObject::IsSameId(const CDrawedObject& other) const { return m_Id == other.m_Id; }

DrawedObjectPtr CDrawedObject::Clone() const
{
    // The copy is a plain CDrawedObject whatever the class of the source, so a derived class with
    // fields of its own has to override this.
    DrawedObjectPtr copy(new CDrawedObject());
    copy->m_Id = m_Id;
    copy->m_Type = m_Type;
    copy->m_Image = m_Image;
    copy->m_Particle = m_Particle;
    copy->m_Angle = m_Angle;
    copy->m_Pos = m_Pos;
    copy->m_Size = m_Size;
    copy->m_Color = m_Color;
    copy->m_Layer = m_Layer;
    copy->m_Animation.behavior = m_Animation.behavior;
    copy->m_Animation.isSnap = m_Animation.isSnap;
    copy->m_Animation.path = m_Animation.path;
    copy->m_Animation.pathPosition = m_Animation.pathPosition;
    for (const DrawedObjectStatePtr& s : m_Animation.states) {
        // The list holds counted pointers, so copying the list itself would leave both objects
        // editing the same states.
        DrawedObjectStatePtr state(new CDrawedObjectState());
        state->CopyFrom(*s);
        copy->m_Animation.states.push_back(state);
    }
    return copy;
}

qv::gui::WindowPtr CDrawedObject::CreateWindow() const { return qv::gui::WindowPtr(new qv::gui::CWindow()); }

void CDrawedObject::SaveAttributes(FILE* file) const
{
    WriteXmlStringAttribute(file, "type", m_Type.str());
    WriteXmlStringAttribute(file, "id", m_Id.str());
    WriteXmlVectorAttribute(file, "pos", m_Pos);
    WriteXmlVectorAttribute(file, "size", m_Size);
    WriteXmlColorAttribute(file, "color", m_Color);
    WriteXmlFloatAttribute(file, "angle", m_Angle);
    WriteXmlUIntAttribute(file, "layer", m_Layer);
}

void CDrawedObject::SaveAnimation(FILE* file) const
{
    std::fputs("<animation ", file);
    WriteXmlIntAttribute(file, "behavior", m_Animation.behavior);
    WriteXmlIntAttribute(file, "is_snap", m_Animation.isSnap ? 1 : 0);
    WriteXmlWideStringAttribute(file, "path", m_Animation.path.str());
    WriteXmlIntAttribute(file, "pos_point", m_Animation.pathPosition.point);
    WriteXmlFloatAttribute(file, "pos_coef", m_Animation.pathPosition.coefficient);
    // The tag stays open until here, so every attribute has to be written before this point and
    // every state after it.
    std::fputs(">\n", file);
    for (const DrawedObjectStatePtr& s : m_Animation.states) {
        std::fputs("<state ", file);
        s->SaveText(file);
        std::fputs("/>\n", file);
    }
    std::fputs("</animation>\n", file);
}

void CDrawedObject::Save(FILE* file) const
{
    std::fputs("<unique_settings_object", file);
    // Runs inside the open tag, so an override may write attributes only; child elements belong
    // after the bracket that follows.
    SaveAttributes(file);
    std::fputs(" >\n", file);
    SaveAnimation(file);
    std::fputs("</unique_settings_object>", file);
}

} // namespace kd
