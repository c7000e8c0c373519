/*
 * Turns the XML text of a level into plain structures and back. LoadFromText checks the limits,
 * parses the text and hands the level element to LoadFromElement, which passes its children down
 * to layers, groups, object lists and animations. Most readers use the member's current value as
 * the default and append to the lists, so a plain load needs a fresh LevelData. Save walks the
 * same structure in a fixed order and writes the short animation names, so a file with long names
 * changes its spelling when saved.
 */
#include "game/campaign/LevelData.h"

#include <cstdlib>
#include <utility>

#include "game/campaign/ObjectDescriptions.h"
#include "game/campaign/DataLimits.h"
#include "game/scene/Path.h"
#include "game/services/DataValues.h"
#include "qv/diag/Log.h"
#include "qv/gui/TemplateValues.h"
#include "qv/misc/StringUtils.h"

namespace kd {
namespace le {

namespace {

using Group = qv::core::CSettingsGroup;

// Entry i names the attribute for Uid[i]. Loading and saving both run to Uid.size(), so the two
// arrays must keep the same length.
const char* const kUidKeys[7] = {"uid0", "uid1", "uid2", "uid3", "uid4", "uid5", "uid6"};

// Calls `f` for every direct child of `element` whose name is `name`.
template <typename F>
void ForEachChild(const Group& element, const char* name, F f)
{
    const qv::StringA88 id(name);
    for (const Group* c = element.GetFirstChildRef(); c; c = c->GetNextSiblingRef())
        if (c->GetId() == id)
            f(*c);
}

} // namespace

// ---------------------------------------------------------------------------
// Key states

CBaseAnimState::CBaseAnimState() = default;

// The presence of "x" alone picks the spelling for the whole position. A state with "y" but no "x"
// takes the short branch, and its "y" is ignored.
void CBaseAnimState::Load(const Group& group)
{
    CAnimatedObjectState::Load(group);
    if (group.IsValue("x"))
    {
        X = GetDataFloat(group, "x", 0.0f);
        Y = GetDataFloat(group, "y", 0.0f);
        Angle = GetDataFloat(group, "angle", 0.0f);
    }
    else
    {
        const qv::misc::Vector<float> ps = GetDataVector(group, "ps", qv::misc::Vector<float>());
        X = ps.X;
        Y = ps.Y;
        Angle = GetDataFloat(group, "a", 0.0f);
    }
}

// Writes the short spelling whatever was read: x=10, y=20, angle=5 comes back as "ps" holding 10
// and 20 and "a" holding 5.
void CBaseAnimState::Save(qv::misc::CXmlElement& element) const
{
    CAnimatedObjectState::Save(element);
    element.Attr("ps", qv::misc::FloatVectorToString(qv::misc::Vector<float>(X, Y)));
    element.Attr("a", qv::misc::FloatToString(Angle));
}

// The source may be of another state type. Without a position in it, just the base part is copied
// and this state keeps its own position and angle.
void CBaseAnimState::CopyFrom(const CAnimatedObjectState& other)
{
    CAnimatedObjectState::CopyFrom(other);
    if (const CBaseAnimState* o = dynamic_cast<const CBaseAnimState*>(&other))
    {
        X = o->X;
        Y = o->Y;
        Angle = o->Angle;
    }
}

CControlState::CControlState() = default;

// The base reads its part first and chooses its spelling by "x", while this part chooses by
// "width". One state may therefore mix long position names with short size and colour names.
void CControlState::Load(const Group& group)
{
    CBaseAnimState::Load(group);
    if (group.IsValue("width"))
    {
        Width = GetDataFloat(group, "width", 0.0f);
        Height = GetDataFloat(group, "height", 0.0f);
        Color.Alpha = static_cast<int16_t>(GetDataInt(group, "alpha", 0));
        Color.Red = static_cast<int16_t>(GetDataInt(group, "red", 0));
        Color.Green = static_cast<int16_t>(GetDataInt(group, "green", 0));
        Color.Blue = static_cast<int16_t>(GetDataInt(group, "blue", 0));
    }
    else
    {
        // Both are read even when absent: a state without them is empty and
        // fully transparent, not the constructor's white.
        const qv::misc::Vector<float> sz = GetDataVector(group, "sz", qv::misc::Vector<float>());
        Width = sz.X;
        Height = sz.Y;
        Color = qv::graphics::Color(0, 0, 0, 0);
        qv::gui::ReadColorValue(group, "cl", Color);
    }
}

void CControlState::Save(qv::misc::CXmlElement& element) const
{
    CBaseAnimState::Save(element);
    element.Attr("sz", qv::misc::FloatVectorToString(qv::misc::Vector<float>(Width, Height)));
    element.Attr("cl", qv::graphics::ColorToString(Color));
}

// Each class in the chain copies what it added. From a plain CBaseAnimState the position is taken
// over, but size and colour stay as they are.
void CControlState::CopyFrom(const CAnimatedObjectState& other)
{
    CBaseAnimState::CopyFrom(other);
    if (const CControlState* o = dynamic_cast<const CControlState*>(&other))
    {
        Width = o->Width;
        Height = o->Height;
        Color = o->Color;
    }
}

// ---------------------------------------------------------------------------
// Animation

void Animation::Read(const Group& objectElement)
{
    // The long names win when both spellings are present.
    const Group* a = objectElement.GetChildRef("animation");
    // Chosen once for the element, so the two spellings are never mixed among its own attributes;
    // each key state below still chooses for itself.
    const bool longNames = a != nullptr;
    if (!a)
        a = objectElement.GetChildRef("anim");
    if (!a)
        return;
    IsSnap = GetDataIntBool(*a, longNames ? "is_snap" : "is", IsSnap);
    Path = GetDataText(*a, longNames ? "path" : "p", Path);
    PathPos.point = GetDataInt(*a, longNames ? "pos_point" : "pp", PathPos.point);
    const float c = GetDataFloat(*a, longNames ? "pos_coef" : "pc", PathPos.coefficient);
    // Limits the coefficient to 0 to 1: 1.5 gives 1, -0.2 gives 0 and 0.25 stays.
    PathPos.coefficient = c > 1.0f ? 1.0f : c >= 0.0f ? c : 0.0f; // NaN gives 0 too
    const int b = GetDataInt(*a, longNames ? "behavior" : "beh", 0);
    // The unsigned cast lets one comparison reject both ends: -1 becomes a huge number and gives
    // 0, 3 stays, 4 gives 0. Unlike the values above, a missing behaviour also resets to 0 instead
    // of keeping the current one.
    Behavior = static_cast<unsigned>(b) < 4u ? b : 0;
    ForEachChild(*a, "state", [this](const Group& s) {
        KeyStates.emplace_back();
        KeyStates.back().Load(s);
    });
}

// The keys must match the short names in Read. The element is written even without key states, so
// an object read without an animation has one after saving.
void Animation::Write(qv::misc::CXmlElement& parent) const
{
    qv::misc::CXmlElement e(parent, "anim");
    e.Attr("beh", qv::misc::IntToString(Behavior));
    e.Attr("is", IsSnap ? "1" : "0");
    e.Attr("p", Path);
    e.Attr("pp", qv::misc::IntToString(PathPos.point));
    e.Attr("pc", qv::misc::FloatToString(PathPos.coefficient));
    for (const CControlState& s : KeyStates)
    {
        qv::misc::CXmlElement se(e, "state");
        s.Save(se);
    }
}

// ---------------------------------------------------------------------------
// Object

void Object::ReadObject(const Group& element)
{
    // Passing the current value as the default lets a missing attribute keep what the object
    // already holds. Special objects rely on this for the size their template gave them.
    Id = GetDataText(element, "id", Id);
    Pos = GetDataVector(element, "pos", Pos);
    Size = GetDataVector(element, "size", Size);
    // A colour that does not read is logged and the object keeps its own.
    if (element.IsValue("color"))
        qv::gui::ReadColorValue(element, "color", Color);
    Angle = GetDataFloat(element, "angle", Angle);
    LayerKey = GetDataUInt(element, "layer", LayerKey);
    Anim.Read(element);
}

void Object::WriteObjectAttributes(qv::misc::CXmlElement& element) const
{
    element.Attr("id", Id);
    element.Attr("pos", qv::misc::FloatVectorToString(Pos));
    element.Attr("size", qv::misc::FloatVectorToString(Size));
    element.Attr("color", qv::graphics::ColorToString(Color));
    element.Attr("angle", qv::misc::FloatToString(Angle));
    element.Attr("layer", qv::misc::UIntToString(LayerKey));
}

// ---------------------------------------------------------------------------
// Object lists, groups and layers

ObjectLists::ObjectLists() = default;
// These members are defined here because the header just declares Brick, Image and the other
// element types. Copying or destroying a vector of them needs the complete types, which
// ObjectDescriptions.h brings in.
ObjectLists::ObjectLists(const ObjectLists& other) = default;
// Being noexcept, the move lets a growing vector of layers move its entries instead of copying
// whole object lists.
ObjectLists::ObjectLists(ObjectLists&& other) noexcept = default;
ObjectLists& ObjectLists::operator=(const ObjectLists& other) = default;
ObjectLists& ObjectLists::operator=(ObjectLists&& other) noexcept = default;
ObjectLists::~ObjectLists() = default;

// Children with other names are passed over without a message; Layer::Read relies on this and
// collects groups and keypoints from the same element afterwards.
void ObjectLists::ReadObjects(const Group& element)
{
    static const qv::StringA88 brick("brick"), image("image"), special("special_object"), light("point_light");
    for (const Group* c = element.GetFirstChildRef(); c; c = c->GetNextSiblingRef())
    {
        const qv::StringA88& id = c->GetId();
        if (id == brick)
        {
            Bricks.emplace_back();
            Bricks.back().Read(*c);
        }
        else if (id == image)
        {
            Images.emplace_back();
            Images.back().Read(*c);
        }
        else if (id == special)
        {
            SpecialObjects.emplace_back();
            SpecialObjects.back().Read(*c);
        }
        else if (id == light)
        {
            PointLights.emplace_back();
            PointLights.back().Read(*c);
        }
    }
}

// Order is kept within a kind but not between kinds: brick A, image B, brick C is written as A, C,
// B.
void ObjectLists::WriteObjects(qv::misc::CXmlElement& element) const
{
    for (const Brick& b : Bricks)
        b.Write(element);
    for (const Image& i : Images)
        i.Write(element);
    for (const SpecialObject& s : SpecialObjects)
        s.Write(element);
    for (const PointLight& p : PointLights)
        p.Write(element);
}

// One element feeds both bases: its attributes and animation go to Object, its placed children to
// the lists. ReadObjects knows no "object_group", so a group inside a group is ignored.
void ObjectGroup::Read(const Group& element)
{
    ReadObject(element);
    ReadObjects(element);
}

void ObjectGroup::Write(qv::misc::CXmlElement& parent) const
{
    qv::misc::CXmlElement e(parent, "object_group");
    WriteObjectAttributes(e);
    Anim.Write(e);
    WriteObjects(e);
}

// A layer is not an Object: it has no placement, and its "anim" is an integer attribute, not the
// animation child that placed objects have.
void Layer::Read(const Group& element)
{
    Id = GetDataText(element, "id", Id);
    LayerKey = GetDataUInt(element, "layer", LayerKey);
    Anim = GetDataInt(element, "anim", Anim);
    ReadObjects(element);
    static const qv::StringA88 group("object_group"), keypoint("keypoint");
    for (const Group* c = element.GetFirstChildRef(); c; c = c->GetNextSiblingRef())
    {
        if (c->GetId() == group)
        {
            ObjectGroups.emplace_back();
            ObjectGroups.back().Read(*c);
        }
        else if (c->GetId() == keypoint)
        {
            // Each keypoint starts from the defaults, so an attribute missing
            // in one never inherits the previous keypoint's value.
            KeyPoint k;
            k.Frame = GetDataInt(*c, "frame", 0);
            k.Time = GetDataInt(*c, "time", 0);
            k.Mt = GetDataBool(*c, "mt", false);
            KeyPoints.push_back(k);
        }
    }
}

void Layer::Write(qv::misc::CXmlElement& parent) const
{
    qv::misc::CXmlElement e(parent, "layer");
    e.Attr("id", Id);
    e.Attr("layer", qv::misc::UIntToString(LayerKey));
    e.Attr("anim", qv::misc::IntToString(Anim));
    for (const KeyPoint& k : KeyPoints)
    {
        qv::misc::CXmlElement ke(e, "keypoint");
        ke.Attr("frame", qv::misc::IntToString(k.Frame));
        ke.Attr("time", qv::misc::IntToString(k.Time));
        ke.Attr("mt", qv::misc::BoolToString(k.Mt));
    }
    for (const ObjectGroup& g : ObjectGroups)
        g.Write(e);
    WriteObjects(e);
}

// ---------------------------------------------------------------------------
// Bonus tables

void ReadBonusRow(const Group& row, std::map<std::string, float>& table)
{
    // emplace keeps the chance already there for a repeated id.
    table.emplace(GetDataText(row, "id", std::string()), GetDataFloat(row, "chance", 0.0f));
}

// The map is sorted, so rows are written by id whatever order they were read in, and an empty
// table writes nothing.
void WriteBonusRows(qv::misc::CXmlElement& parent, const char* name, const std::map<std::string, float>& table)
{
    for (const auto& row : table)
    {
        qv::misc::CXmlElement e(parent, name);
        e.Attr("id", row.first);
        e.Attr("chance", qv::misc::FloatToString(row.second));
    }
}

// ---------------------------------------------------------------------------
// The level

bool LevelData::LoadFromText(const char* text, size_t size)
{
    // The limits are checked first so that an oversized text never reaches the parser. A null text
    // skips the scan and fails below with the logged error.
    if (text && !IsWithinXmlLimits(text, size, LevelDescriptionLimits, "a level description"))
        return false;
    qv::core::CSettings doc;
    const bool parsed = text && doc.LoadXmlFromMemory(text, size);
    // The element belongs to the local document, so it may be used just until this method returns.
    const Group* level = parsed ? doc.GetFirstChildRef() : nullptr;
    if (!parsed || doc.GetLoadStatus() != qv::misc::UberXMLStatus::Complete || !level)
    {
        // Reading a half document would lose the rest of the level at the
        // next save, so nothing of it is taken.
        qv::diag::CLog::Instance().Write("campaign", qv::diag::LogError,
                                         "level description: the text (%zu bytes) is not a whole XML document; "
                                         "the level keeps what it had",
                                         size);
        return false;
    }
    LoadFromElement(*level);
    return true;
}

// Nothing is cleared first. Single values missing from the element keep their current content,
// layers and paths are appended, and bonus rows add new ids while known ones keep their chance.
// Loading the same element twice would double its layers.
void LevelData::LoadFromElement(const Group& level)
{
    OnlyBoardShadow = GetDataBool(level, "only_board_shadow", OnlyBoardShadow);
    ChangeEffect = GetDataText(level, "change_effect", ChangeEffect);
    ChangeEffectRandom = GetDataBool(level, "change_effect_random", ChangeEffectRandom);
    Mwb = GetDataInt(level, "mwb", Mwb);
    for (size_t i = 0; i < Uid.size(); ++i)
        Uid[i] = GetDataUInt(level, kUidKeys[i], Uid[i]);
    Script = GetDataText(level, "script", Script);

    DirLight.Load(level.GetChild("dir_light"));
    ForEachChild(level, "brick_bonus", [this](const Group& row) { ReadBonusRow(row, BrickBonuses); });
    ForEachChild(level, "random_bonus", [this](const Group& row) { ReadBonusRow(row, RandomBonuses); });
    ForEachChild(level, "layer", [this](const Group& e) {
        Layers.emplace_back();
        Layers.back().Read(e);
    });
    ForEachChild(level, "path", [this](const Group& e) {
        // A path without points is of no use to anything that follows one.
        kd::CPath path;
        // The point count is known only after loading, so the path is built locally and then moved
        // into the list. A dropped path is also absent from the next save.
        path.Load(e);
        if (path.GetPointCount() > 0)
            Paths.push_back(std::move(path));
    });
}

// Attributes are written even when they hold defaults, so a saved level does not depend on the
// defaults of its reader. They come before the first child, since XML keeps attributes in the
// start tag.
void LevelData::Save(qv::misc::CXmlWriter& writer) const
{
    qv::misc::CXmlElement e(writer, "level");
    e.Attr("only_board_shadow", qv::misc::BoolToString(OnlyBoardShadow));
    e.Attr("change_effect", ChangeEffect);
    e.Attr("change_effect_random", qv::misc::BoolToString(ChangeEffectRandom));
    e.Attr("mwb", qv::misc::IntToString(Mwb));
    for (size_t i = 0; i < Uid.size(); ++i)
        e.Attr(kUidKeys[i], qv::misc::UIntToString(Uid[i]));
    e.Attr("script", Script);
    DirLight.Save(e);
    WriteBonusRows(e, "brick_bonus", BrickBonuses);
    WriteBonusRows(e, "random_bonus", RandomBonuses);
    for (const Layer& l : Layers)
        l.Write(e);
    for (const kd::CPath& p : Paths)
        p.Save(e);
}

std::string LevelData::SaveToText() const
{
    qv::misc::CXmlWriter writer(true);
    Save(writer);
    void* data = nullptr;
    size_t size = 0;
    std::string text;
    // The buffer is handed over to this method, which copies it by length and then releases it
    // with free. If the copy fails, the result is an empty string.
    if (writer.CopyToBuffer(&data, &size))
    {
        text.assign(static_cast<const char*>(data), size);
        free(data);
    }
    return text;
}

} // namespace le
} // namespace kd
