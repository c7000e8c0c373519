#pragma once
// Brick visual effect records: small reference-counted descriptions of how a
// brick looks beyond its picture (an image drawn with it, particles around
// it, phasing, floating, light parameters, the name of its destruction
// effect). Brick templates and the bricks of level descriptions read and
// write them as XML elements; each record makes the renderer that draws it.
//
// Element shapes read by CreateEffectData:
//  - <effect id=".." type="phasing_effect|light_effect|float_effect" .../>
//  - <predefined_effect id=".."/>: everything comes from the "effect"
//    definition of that id in the settings group "Effects" (a
//    "gem_brick_effect" makes an image record, a "particle_effect" a
//    particle record);
//  - any other element: its "destruction_effect" makes a destruction record,
//    else its "gem_effect" is read as a predefined_effect of that id.
// What cannot be built is an empty base record (no id, no type name), which
// draws nothing and writes nothing.
#include <boost/intrusive_ptr.hpp>
#include <string>
#include <vector>

#include "game/services/ImageInfo.h"
#include "qv/core/Settings.h"
#include "qv/graphics/Color.h"
#include "qv/gui/Window.h"
#include "qv/misc/Matrix.h"
#include "qv/misc/RefCounted.h"
#include "qv/misc/XmlWriter.h"

namespace kd {

class CBaseEffectData;
class CBaseEffectRenderer;
typedef boost::intrusive_ptr<CBaseEffectData> EffectDataPtr;
typedef std::vector<EffectDataPtr> EffectDataList;
typedef boost::intrusive_ptr<CBaseEffectRenderer> EffectRendererPtr;

class CBaseEffectData : public qv::misc::CRefCountedObj
{
public:
    CBaseEffectData(const std::string& id, const std::string& typeName);
    ~CBaseEffectData() override;

    /// A new record of the same class with equal fields (never shared parts).
    virtual EffectDataPtr Clone() const;
    /// Reads the kind's attributes from `element`; absent ones keep their
    /// values, a non-number is logged and keeps its value. Base: "type",
    /// when present, replaces the type name.
    virtual void Load(const qv::core::CSettingsGroup& element);
    /// Writes the record under (or onto) `parent`. Base: nothing.
    virtual void Save(qv::misc::CXmlElement& parent) const;
    virtual bool IsEditable() const;
    virtual boost::intrusive_ptr<qv::gui::CWindow> CreateEditWindow();
    /// A new renderer holding this record. Base: a renderer that draws nothing.
    virtual EffectRendererPtr CreateRenderer();
    /// Same identifier, type name, class and kind fields; null is unequal.
    virtual bool IsEqual(const EffectDataPtr& other) const;
    virtual void ResetToDefaults();

    const std::string& GetId() const { return m_Id; }
    void SetId(const std::string& id) { m_Id = id; }
    /// The kind as the data names it ("phasing_effect", "gem_brick_effect" ...).
    const std::string& GetTypeName() const { return m_TypeName; }
    void SetTypeName(const std::string& typeName) { m_TypeName = typeName; }

protected:
    std::string m_Id;
    std::string m_TypeName;
};

/// An image drawn with the owner (the gem of a gem brick): under it, or over
/// it when pre_draw is set.
class CImageEffectData : public CBaseEffectData
{
public:
    CImageEffectData(const std::string& id, const std::string& typeName);

    EffectDataPtr Clone() const override;
    /// "texture" always (absent gives an empty image id), "pre_draw", "type".
    void Load(const qv::core::CSettingsGroup& element) override;
    /// <predefined_effect id pre_draw texture/>.
    void Save(qv::misc::CXmlElement& parent) const override;
    EffectRendererPtr CreateRenderer() override;
    bool IsEqual(const EffectDataPtr& other) const override;

    bool IsPreDraw() const { return m_PreDraw; }
    void SetPreDraw(bool preDraw) { m_PreDraw = preDraw; }
    const ImageInfo& GetImage() const { return m_Image; }
    ImageInfo& GetImage() { return m_Image; }
    void SetImageId(const qv::String<char, 88>& id) { m_Image.SetImageId(id); }

private:
    bool m_PreDraw = false;
    ImageInfo m_Image;
};

/// The particle systems of an effect definition around the owner; relative
/// ones turn with it.
class CParticleEffectData : public CBaseEffectData
{
public:
    CParticleEffectData(const std::string& id, const std::string& typeName);

    EffectDataPtr Clone() const override;
    /// "id" as the particle id, "pre_draw", "relative", "type".
    void Load(const qv::core::CSettingsGroup& element) override;
    /// <predefined_effect id/>.
    void Save(qv::misc::CXmlElement& parent) const override;
    /// Particles made from the definition named by the identifier, timers in
    /// the root timer group.
    EffectRendererPtr CreateRenderer() override;
    /// pre_draw, relative and particle id (the transform is not compared).
    bool IsEqual(const EffectDataPtr& other) const override;

    bool IsPreDraw() const { return m_PreDraw; }
    void SetPreDraw(bool preDraw) { m_PreDraw = preDraw; }
    bool IsRelative() const { return m_Relative; }
    void SetRelative(bool relative) { m_Relative = relative; }
    const std::string& GetParticleId() const { return m_ParticleId; }
    void SetParticleId(const std::string& id) { m_ParticleId = id; }
    const qv::misc::FloatMatrix& GetTransform() const { return m_Transform; }
    void SetTransform(const qv::misc::FloatMatrix& m) { m_Transform = m; }

private:
    bool m_PreDraw = false;
    bool m_Relative = false;
    std::string m_ParticleId;
    qv::misc::FloatMatrix m_Transform;
};

/// The owner fades out to `alpha`, stays hidden a period, fades back in, and
/// so on (milliseconds).
class CPhasingEffectData : public CBaseEffectData
{
public:
    CPhasingEffectData(const std::string& id, const std::string& typeName);

    EffectDataPtr Clone() const override;
    /// "phasing_period", "phasing_alpha", "phasing_alpha_change_time",
    /// "phasing_time_offset", then the change time is clamped between
    /// min(0, period) and max(0, period) (always), then "type".
    void Load(const qv::core::CSettingsGroup& element) override;
    /// <effect id type="phasing_effect" phasing_period phasing_alpha
    /// phasing_alpha_change_time phasing_time_offset/>.
    void Save(qv::misc::CXmlElement& parent) const override;
    /// A phasing renderer on the timer group "bonus_main_timer".
    EffectRendererPtr CreateRenderer() override;
    bool IsEqual(const EffectDataPtr& other) const override;
    /// The editor's dialog for this record (see EffectEditorDialogs.h).
    boost::intrusive_ptr<qv::gui::CWindow> CreateEditWindow() override;

    float GetPeriod() const { return m_Period; }
    void SetPeriod(float ms) { m_Period = ms; }
    float GetAlphaChangeTime() const { return m_AlphaChangeTime; }
    void SetAlphaChangeTime(float ms) { m_AlphaChangeTime = ms; }
    /// Stored, cloned, compared and written; the cycle does not use it.
    float GetTimeOffset() const { return m_TimeOffset; }
    void SetTimeOffset(float ms) { m_TimeOffset = ms; }
    /// The alpha channel value while hidden.
    int32_t GetAlpha() const { return m_Alpha; }
    void SetAlpha(int32_t alpha) { m_Alpha = alpha; }

private:
    float m_Period = 0.0f;
    float m_AlphaChangeTime = 100.0f;
    float m_TimeOffset = 0.0f;
    int32_t m_Alpha = 127;
};

/// Light parameters of the owner; nothing is drawn for them.
class CLightEffectData : public CBaseEffectData
{
public:
    CLightEffectData(const std::string& id, const std::string& typeName);

    EffectDataPtr Clone() const override;
    /// "big_radius", "small_radius", "color", then the small radius is clamped
    /// between min(0, big) and max(0, big) (always), then "type".
    void Load(const qv::core::CSettingsGroup& element) override;
    /// <effect id type="light_effect" big_radius small_radius/>: the colour is
    /// never written.
    void Save(qv::misc::CXmlElement& parent) const override;
    bool IsEqual(const EffectDataPtr& other) const override;

    const qv::graphics::Color& GetColor() const { return m_Color; }
    void SetColor(const qv::graphics::Color& c) { m_Color = c; }
    float GetBigRadius() const { return m_BigRadius; }
    void SetBigRadius(float r) { m_BigRadius = r; }
    float GetSmallRadius() const { return m_SmallRadius; }
    void SetSmallRadius(float r) { m_SmallRadius = r; }

private:
    qv::graphics::Color m_Color;
    float m_BigRadius = 100.0f;
    float m_SmallRadius = 0.0f;
};

/// The owner is drawn on a circle of radius `amplitude` around its place,
/// one turn per period (milliseconds).
class CFloatEffectData : public CBaseEffectData
{
public:
    CFloatEffectData(const std::string& id, const std::string& typeName);

    EffectDataPtr Clone() const override;
    /// "period", "amplitude", "clockwise"; not "type".
    void Load(const qv::core::CSettingsGroup& element) override;
    /// <effect id type="float_effect" period amplitude clockwise/>.
    void Save(qv::misc::CXmlElement& parent) const override;
    /// A float renderer on the timer group "visual_effects_timer".
    EffectRendererPtr CreateRenderer() override;
    bool IsEqual(const EffectDataPtr& other) const override;
    /// The editor's dialog for this record (see EffectEditorDialogs.h).
    boost::intrusive_ptr<qv::gui::CWindow> CreateEditWindow() override;

    int32_t GetPeriod() const { return m_Period; }
    void SetPeriod(int32_t ms) { m_Period = ms; }
    float GetAmplitude() const { return m_Amplitude; }
    void SetAmplitude(float a) { m_Amplitude = a; }
    bool IsClockwise() const { return m_Clockwise; }
    void SetClockwise(bool clockwise) { m_Clockwise = clockwise; }

private:
    int32_t m_Period = 0;
    float m_Amplitude = 0.0f;
    bool m_Clockwise = false;
};

/// The destruction effect a brick plays when it dies: the identifier names
/// the effect definition; the particle part is the definition's
/// "particle_effect", which the renderer shows.
class CDestructionEffectData : public CBaseEffectData
{
public:
    CDestructionEffectData(const std::string& id, const std::string& typeName);

    /// A new record with a clone of the particle part.
    EffectDataPtr Clone() const override;
    /// The particle part from the definition named by the definition of the
    /// element's "destruction_effect" (an empty part when either is missing).
    void Load(const qv::core::CSettingsGroup& element) override;
    /// The attribute "destruction_effect" = identifier on `parent` itself.
    void Save(qv::misc::CXmlElement& parent) const override;
    EffectRendererPtr CreateRenderer() override;
    /// Base fields, then the particle parts (two records without one are equal).
    bool IsEqual(const EffectDataPtr& other) const override;

    /// Null until Load.
    const boost::intrusive_ptr<CParticleEffectData>& GetParticleData() const { return m_Particle; }

private:
    boost::intrusive_ptr<CParticleEffectData> m_Particle;
};

/// The process-wide maker of records from elements; holds no state.
class CEffectDataFactory
{
public:
    static CEffectDataFactory& Instance();

    /// Builds and loads one record from an element of the shapes above; never
    /// null (what cannot be built is an empty base record).
    EffectDataPtr CreateEffectData(const qv::core::CSettingsGroup& element) const;
    /// CreateEffectData of a <predefined_effect id="`id`"/> element: the
    /// record the definition of that id makes (a gem's image record, a
    /// particle record), else an empty base record.
    EffectDataPtr CreatePredefinedEffectData(const std::string& id) const;

private:
    CEffectDataFactory() = default;
    /// The builder for one kind: a T loaded from the element, its definition
    /// or its destruction effect, or an empty unloaded T.
    template <class T>
    EffectDataPtr CreateDataOfKind(const qv::core::CSettingsGroup& element) const;
};

/// CEffectDataFactory::Instance().CreateEffectData(element).
EffectDataPtr CreateEffectData(const qv::core::CSettingsGroup& element);


} // namespace kd
