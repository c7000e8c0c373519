#pragma once
// The placed objects of a level description: bricks, images, special objects
// and point lights. Each is the common object part (id, placement, colour,
// layer, animation) followed by fields of its own, read from and written to
// its element of the level XML. Game code also fills brick descriptions from
// a brick template in memory (bonus bricks, script-made bricks).
#include <boost/intrusive_ptr.hpp>

#include <array>
#include <map>
#include <string>
#include <vector>

#include "game/campaign/BrickTemplate.h"
#include "game/scene/EffectData.h"
#include "game/services/ImageInfo.h"
#include "game/campaign/LevelData.h"
#include "qv/misc/RefCounted.h"

namespace kd {
namespace le {

struct Brick : Object
{
    boost::intrusive_ptr<const kd::CBrickTemplate> Template;
    /// The id read when it names no loaded template: written back as it was,
    /// so a level shared with a player who lacks the template loses nothing.
    std::string UnknownTemplateId;
    int PhysicalState = 0; ///< a kd::CBrickTemplate::PhysicalStates value
    qv::misc::Vector<float> RestrainDir;
    std::vector<boost::intrusive_ptr<kd::CBaseEffectData>> Effects;
    std::map<std::string, float> Bonuses; ///< bonus id -> chance
    float Mass = 1.0f;
    int Hp = 1;
    uint32_t Flags = 0;
    int Score = 0;
    float LightK = 1.0f;
    std::string BGroup; ///< bricks with the same non-empty text form one union
    std::array<std::string, 3> Scripts;

    /// Reads the element "brick".
    void Read(const qv::core::CSettingsGroup& element);
    /// Writes the child "brick" of `parent`.
    void Write(qv::misc::CXmlElement& parent) const;

    /// Takes over a template. A description that had one keeps its own values
    /// and only fits its size to the new shape; a fresh one takes the
    /// template's physical values. Both take its score, hit points and effects.
    void SetTemplate(const kd::CBrickTemplate& brickTemplate);
};

struct Image : Object
{
    kd::ImageInfo Info;

    void Read(const qv::core::CSettingsGroup& element);
    void Write(qv::misc::CXmlElement& parent) const;
};

/// The parameters a special object's kind reads from its element; the plain
/// class has none.
class CSpecialObjectParam : public qv::misc::CRefCountedObj
{
public:
    virtual void Load(const qv::core::CSettingsGroup& element);
    virtual void Save(qv::misc::CXmlElement& element) const;
    virtual boost::intrusive_ptr<CSpecialObjectParam> Clone() const;
};

class CBlackHoleParam : public CSpecialObjectParam
{
public:
    void Load(const qv::core::CSettingsGroup& element) override;
    void Save(qv::misc::CXmlElement& element) const override;
    boost::intrusive_ptr<CSpecialObjectParam> Clone() const override;

    float Radius = 0.0f;
    float Mass = 0.0f;
    bool Clockwise = false;
};

class CPortalParam : public CSpecialObjectParam
{
public:
    void Load(const qv::core::CSettingsGroup& element) override;
    void Save(qv::misc::CXmlElement& element) const override;
    boost::intrusive_ptr<CSpecialObjectParam> Clone() const override;

    std::string ExitPortal; ///< the id of the portal object balls come out of
};

struct SpecialObject : Object
{
    SpecialObject() = default;
    /// Copies never share parameters: the copy gets a clone.
    SpecialObject(const SpecialObject& other);
    SpecialObject(SpecialObject&& other) noexcept = default;
    SpecialObject& operator=(const SpecialObject& other);
    SpecialObject& operator=(SpecialObject&& other) noexcept = default;
    ~SpecialObject() = default;

    boost::intrusive_ptr<CSpecialObjectParam> Params; ///< null until read
    std::string Template; ///< the id of a special-object template
    std::string ImageId;
    std::string ParticleId;

    /// Reads the element "special_object": the template, the parameters, then
    /// the common part (so a "size" there overrides the template image's).
    void Read(const qv::core::CSettingsGroup& element);
    void Write(qv::misc::CXmlElement& parent) const;

    /// Chooses the parameter class by the template id and takes the
    /// template's image and particle ids and its image's size.
    void SetTemplate(const std::string& templateId);
};

struct PointLight : Object
{
    float InnerCircle = 30.0f;
    float OuterCircle = 100.0f;

    void Read(const qv::core::CSettingsGroup& element);
    void Write(qv::misc::CXmlElement& parent) const;
};

} // namespace le
} // namespace kd
