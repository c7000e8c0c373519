#pragma once
// A level's description: everything a level is built from that is not in the
// campaign header (level-wide settings, the directional light, the bonus
// tables, the layers with their objects, object groups and keypoints, and the
// paths), with its XML reader and writer. Each level of a campaign keeps it as
// one XML text; the level builder turns it into level objects.
//
// Reading is tolerant: numbers go through the data value readers (a damaged
// number is logged and keeps its default), unknown elements and attributes
// are ignored. Every written attribute value is escaped.
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "game/scene/Animation.h"
#include "game/scene/DirectionalLight.h"
#include "game/scene/Path.h"
#include "qv/core/Settings.h"
#include "qv/graphics/Color.h"
#include "qv/misc/Vector.h"
#include "qv/misc/XmlWriter.h"

namespace kd {
namespace le {

/// A key state of a placed object: adds the position and the angle.
class CBaseAnimState : public kd::CAnimatedObjectState
{
public:
    CBaseAnimState();

    /// "x", "y", "angle" when "x" is present, else "ps" and "a"; absent ones give 0.
    void Load(const qv::core::CSettingsGroup& group) override;
    /// Writes "ps" and "a" after the base's attributes.
    void Save(qv::misc::CXmlElement& element) const override;
    void CopyFrom(const kd::CAnimatedObjectState& other) override;

    float X = 0.0f;
    float Y = 0.0f;
    float Angle = 0.0f;
};

/// The key state of level descriptions: adds the size and the colour.
class CControlState : public CBaseAnimState
{
public:
    CControlState();

    /// "width", "height", "alpha", "red", "green", "blue" when "width" is
    /// present (absent ones give 0), else "sz" and "cl", read even when absent
    /// (size (0, 0), colour all 0).
    void Load(const qv::core::CSettingsGroup& group) override;
    /// Writes "sz" and "cl" after the base's attributes.
    void Save(qv::misc::CXmlElement& element) const override;
    void CopyFrom(const kd::CAnimatedObjectState& other) override;

    float Width = 0.0f;
    float Height = 0.0f;
    qv::graphics::Color Color; ///< opaque white
};

struct Brick;
struct Image;
struct SpecialObject;
struct PointLight;

/// How a placed object moves: its behaviour, its key states and, when
/// snapped, the path it runs on.
struct Animation
{
    int Behavior = 0; ///< 0 to 3
    std::vector<CControlState> KeyStates;
    bool IsSnap = false;
    std::string Path; ///< the name of a path of the level, or empty
    kd::PathPosition PathPos{0, 0.0f}; ///< coefficient 0 to 1

    /// Reads the child "animation" (long names) of an object element or, when
    /// there is none, its child "anim" (short names); with neither the
    /// animation keeps what it has.
    void Read(const qv::core::CSettingsGroup& objectElement);
    /// Writes the child "anim" of `parent`, then one "state" in it per key state.
    void Write(qv::misc::CXmlElement& parent) const;
};

/// The common part every placed object description and every object group
/// begins with.
struct Object
{
    std::string Id;
    qv::misc::Vector<float> Pos;
    qv::misc::Vector<float> Size;
    float Angle = 0.0f;
    qv::graphics::Color Color; ///< opaque white
    uint32_t LayerKey = 0; ///< "layer": the order in which the level builder creates objects
    le::Animation Anim;

    /// Reads the common attributes, then the animation.
    void ReadObject(const qv::core::CSettingsGroup& element);
    /// Writes "id", "pos", "size", "color", "angle", "layer" (the animation is
    /// written by the caller, after its own attributes).
    void WriteObjectAttributes(qv::misc::CXmlElement& element) const;
};

/// One keyframe mark of a layer; carried for the editor, unused in play.
struct KeyPoint
{
    int Frame = 0;
    int Time = 0;
    bool Mt = false;
};

/// The four lists of placed objects a layer or a group holds, read and written
/// in one place so that both keep the same orders.
struct ObjectLists
{
    ObjectLists();
    ObjectLists(const ObjectLists& other);
    ObjectLists(ObjectLists&& other) noexcept;
    ObjectLists& operator=(const ObjectLists& other);
    ObjectLists& operator=(ObjectLists&& other) noexcept;
    ~ObjectLists();

    std::vector<Brick> Bricks;
    std::vector<Image> Images;
    std::vector<SpecialObject> SpecialObjects;
    std::vector<PointLight> PointLights;

    /// Appends every "brick", "image", "special_object" and "point_light"
    /// child of `element`, in one pass in document order.
    void ReadObjects(const qv::core::CSettingsGroup& element);
    /// All bricks, then all images, special objects and point lights.
    void WriteObjects(qv::misc::CXmlElement& element) const;
};

/// A set of objects of one layer placed and animated together.
struct ObjectGroup : ObjectLists, Object
{
    /// The group's own placement and animation, then its objects.
    void Read(const qv::core::CSettingsGroup& element);
    /// Writes the child "object_group" of `parent`.
    void Write(qv::misc::CXmlElement& parent) const;
};

struct Layer : ObjectLists
{
    std::string Id;
    uint32_t LayerKey = 0; ///< "layer"
    std::vector<ObjectGroup> ObjectGroups;
    int Anim = 0;
    std::vector<KeyPoint> KeyPoints;

    /// The objects in one pass over the children, then the groups and the
    /// keypoints in a second, whatever their order in the file.
    void Read(const qv::core::CSettingsGroup& element);
    /// Writes the child "layer" of `parent`: attributes, keypoints, groups,
    /// then the objects.
    void Write(qv::misc::CXmlElement& parent) const;
};

struct LevelData
{
    kd::CDirectionalLight DirLight;
    bool OnlyBoardShadow = false;
    std::string Script;
    std::map<std::string, float> BrickBonuses; ///< bonus id -> chance
    std::map<std::string, float> RandomBonuses;
    std::string ChangeEffect;
    bool ChangeEffectRandom = false;
    int Mwb = 3; ///< the fewest bricks left for the warp
    std::vector<Layer> Layers;
    std::vector<kd::CPath> Paths;
    std::array<uint32_t, 7> Uid{{1, 1, 1, 1, 1, 1, 1}};

    /// Parses a description text; its first element is the level element,
    /// whatever its name. A text that does not parse is logged and answers
    /// false with the description left as it was.
    bool LoadFromText(const char* text, size_t size);
    /// Reads the description part of a level element (not "id", "name",
    /// "background": the campaign header holds those).
    void LoadFromElement(const qv::core::CSettingsGroup& levelElement);
    /// The whole document: the XML declaration and the element "level".
    std::string SaveToText() const;
    /// Writes the element "level" (without the header values) into `writer`.
    void Save(qv::misc::CXmlWriter& writer) const;
};

/// Inserts ("id", "chance") of `row` into `table`; an id already there keeps
/// its first chance.
void ReadBonusRow(const qv::core::CSettingsGroup& row, std::map<std::string, float>& table);
/// One child `name` of `parent` per table row, in id order: "id", "chance".
void WriteBonusRows(qv::misc::CXmlElement& parent, const char* name, const std::map<std::string, float>& table);

} // namespace le
} // namespace kd
