#pragma once
// The brick template: the reusable kind of a brick (shape and base size,
// hit points, mass, score, flags, physical state, hard side, sounds, feedback
// kind, destruction effect, visual effects, one picture per hit-point level).
// Templates live in the template sets of the game's settings files as
// "brick_template" elements; a brick copies its template when it is built.
//
// Reader defaults differ from the default constructor's on purpose: an
// element without "mass" or "light_k" reads 0 (not 1.0), without "max_hp" or
// "hp_from_hard_side" reads 1 (not 3 and 20).
#include <boost/intrusive_ptr.hpp>
#include <map>
#include <string>

#include "game/scene/EffectData.h"
#include "game/services/ImageInfo.h"
#include "qv/core/Settings.h"
#include "qv/misc/RefCounted.h"
#include "qv/misc/Vector.h"
#include "qv/misc/XmlWriter.h"

namespace kd {

class CBrickTemplate : public qv::misc::CRefCountedObj
{
public:
    enum Shapes : int32_t
    {
        ShapeRectangle = 0,
        ShapeTriangle = 1,
        ShapeCircle = 2,
    };
    enum PhysicalStates : int32_t
    {
        PhysicalDynamic = 0,
        PhysicalNoMovement = 1,
        PhysicalNoRotation = 2,
        PhysicalRestrainMovement = 3,
        PhysicalStatic = 4,
    };
    typedef std::map<int, ImageInfo> Pictures;

    /// Constructor defaults; the set name is that of the first loaded
    /// template set (empty when none is loaded).
    CBrickTemplate();
    /// Defaults, then Load(group); the set name stays empty (the set loader
    /// fills it in).
    explicit CBrickTemplate(const qv::core::CSettingsGroup& group);
    /// Deep copies: pictures with their images, effect records cloned.
    CBrickTemplate(const CBrickTemplate& other);
    CBrickTemplate& operator=(const CBrickTemplate& other);
    ~CBrickTemplate() override;

    /// A deep copy, unreferenced.
    virtual boost::intrusive_ptr<CBrickTemplate> Clone() const;
    /// The picture with the greatest hit-point key, or null.
    virtual const ImageInfo* GetLastPicture() const;

    /// Reads a "brick_template" element over the present values. Numbers
    /// that are not numbers are logged and take the reader's default.
    void Load(const qv::core::CSettingsGroup& group);
    /// Writes one "brick_template" child of `parent`.
    void SaveXml(qv::misc::CXmlElement& parent) const;

    /// Width := max(0, x); height by shape: rectangle max(0, y), circle the
    /// width, triangle (and unknown shapes) width x 0.8660254.
    void SetShapeSize(const qv::misc::Vector<float>& size);
    /// Stores the picture under hp clamped to [0, max hp], replacing one there.
    void AddPicture(int hp, const ImageInfo& info);
    /// The picture with the greatest key not above hp; null when none.
    const ImageInfo* FindImage(int hp) const;

    const std::string& GetId() const { return m_Id; }
    const std::string& GetSetting() const { return m_Setting; }
    void SetSetting(const std::string& setting) { m_Setting = setting; }
    const Pictures& GetPictures() const { return m_Pictures; }
    int32_t GetShape() const { return m_Shape; }
    const qv::misc::Vector<float>& GetShapeSize() const { return m_ShapeSize; }
    int32_t GetMaxHp() const { return m_MaxHp; }
    int32_t GetHpFromHardSide() const { return m_HpFromHardSide; }
    uint32_t GetFlags() const { return m_Flags; }
    float GetMass() const { return m_Mass; }
    /// Radians.
    float GetAngle() const { return m_Angle; }
    int32_t GetScore() const { return m_Score; }
    /// In [0, 1].
    float GetLightCoefficient() const { return m_LightK; }
    int32_t GetPhysicalState() const { return m_PhysicalState; }
    const qv::misc::Vector<float>& GetRestrainDirection() const { return m_RestrainDirection; }
    /// The destruction record, or null.
    const EffectDataPtr& GetDestroyEffect() const { return m_DestroyEffect; }
    /// The visual effect records every brick of this kind gets.
    const EffectDataList& GetEffects() const { return m_Effects; }
    const std::string& GetSound() const { return m_Sound; }
    const std::string& GetInvulnerableSound() const { return m_InvulnerableSound; }
    const std::string& GetFeedBack() const { return m_FeedBack; }

    /// True the first time it is asked of this template, false after: a brick
    /// without mass is logged once for its template, however many are built.
    bool NoteBrickWithoutMass() const;

private:
    void Swap(CBrickTemplate& other);

    std::string m_Id;
    std::string m_Setting;
    Pictures m_Pictures;
    int32_t m_Shape = ShapeRectangle;
    qv::misc::Vector<float> m_ShapeSize{50.0f, 26.0f};
    int32_t m_MaxHp = 3;
    int32_t m_HpFromHardSide = 20;
    uint32_t m_Flags = 0;
    float m_Mass = 1.0f;
    float m_Angle = 0.0f;
    int32_t m_Score = 0;
    float m_LightK = 1.0f;
    int32_t m_PhysicalState = PhysicalDynamic;
    qv::misc::Vector<float> m_RestrainDirection{0.0f, 0.0f};
    EffectDataPtr m_DestroyEffect;
    EffectDataList m_Effects;
    std::string m_Sound;
    std::string m_InvulnerableSound;
    std::string m_FeedBack;
    mutable bool m_BrickWithoutMassNoted = false; ///< not copied: a copy is a template of its own
};

typedef boost::intrusive_ptr<CBrickTemplate> BrickTemplatePtr;

/// CKDSettings::Instance().FindBrickTemplate(id): the template of that id in
/// the first set holding it (stock sets before user sets), or null.
BrickTemplatePtr FindBrickTemplate(const std::string& id);

} // namespace kd
