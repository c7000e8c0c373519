#pragma once
// The HUD column of running bonus effects. kd::CIconObject is one icon: a back
// picture, the bonus picture and, for some effects, a number (shots left or
// seconds left). kd::CBonusIconPanel is the column at the edge of the level:
// new icons slide in, expired ones fade out, and the icons above a vanished
// one move down to close its slot. The effects that own icons create and load
// them, add them when they start, set the number while they run and expire
// them when they end. Main thread only.
#include <boost/intrusive_ptr.hpp>
#include <list>
#include <string>

#include "qv/core/Timer.h"
#include "qv/graphics/Color.h"
#include "qv/graphics/Image.h"
#include "qv/misc/RefCounted.h"
#include "qv/misc/Vector.h"

namespace qv { namespace core { class CSettingsGroup; } }
namespace qv { namespace graphics { class CFont; class CRenderer; } }

namespace kd {

class CIconObject : public qv::misc::CRefCountedObj
{
public:
    /// What the number means, read from the effect's "icon_pararm_type".
    enum ValueKind
    {
        ValueNone = 0,
        ValueTime = 1,  ///< "time", shown as ": %i"
        ValueCount = 2  ///< "count", shown as "x %i"
    };
    enum Flags
    {
        FlagExpired = 1,  ///< fading out
        FlagRemove = 2    ///< to be removed by the panel
    };

    CIconObject() = default;
    virtual ~CIconObject() = default;

    /// Reads the effect group's "bonus_id" and "icon_pararm_type", the bonus
    /// definition's pictures and its icon template. Always true.
    bool Load(const qv::core::CSettingsGroup& group);
    /// Draws the icon with its top left corner at the origin.
    void Draw(qv::graphics::CRenderer* renderer) const;

    /// "x %i" for a count, ": %i" for a time, empty without a number.
    std::wstring GetValueText() const;

    void SetValue(int value) { m_Value = value; }
    int GetValue() const { return m_Value; }
    int GetValueKind() const { return m_ValueKind; }
    int GetFlags() const { return m_Flags; }
    bool IsExpired() const { return (m_Flags & FlagExpired) != 0; }
    float GetStep() const { return m_Step; }
    float GetWidth() const { return m_Width; }
    float GetHeight() const { return m_Height; }
    const qv::graphics::CFont* GetFont() const { return m_Font; }
    const qv::graphics::CImage& GetBackImage() const { return m_BackImage; }
    const qv::graphics::CImage& GetBonusImage() const { return m_BonusImage; }
    const qv::misc::Vector<float>& GetTextOffset() const { return m_TextOffset; }
    const qv::misc::Vector<float>& GetBonusImageOffset() const { return m_BonusImageOffset; }
    const qv::graphics::Color& GetTextColor() const { return m_TextColor; }

private:
    friend class CBonusIconPanel;

    int m_Value = 0;
    int m_ValueKind = ValueNone;
    int m_Flags = 0;
    float m_Stamp = 0.0f;
    qv::graphics::CImage m_BonusImage;
    qv::graphics::CImage m_BackImage;
    float m_Step = 30.0f;
    const qv::graphics::CFont* m_Font = nullptr;
    float m_Width = 70.0f;
    float m_Height = 30.0f;
    qv::misc::Vector<float> m_BonusImageOffset{0.0f, 0.0f};
    qv::misc::Vector<float> m_TextOffset{0.0f, 0.0f};
    qv::graphics::Color m_TextColor{255, 255, 255, 255};
};

typedef boost::intrusive_ptr<CIconObject> IconObjectPtr;

class CBonusIconPanel
{
public:
    /// Reads "Constants"/"icons" and starts the panel's clock in "game".
    CBonusIconPanel();
    ~CBonusIconPanel();
    CBonusIconPanel(const CBonusIconPanel&) = delete;
    CBonusIconPanel& operator=(const CBonusIconPanel&) = delete;

    /// Appends the icon; it slides in from now on.
    void AddIcon(const IconObjectPtr& icon);
    /// The icon starts fading out now.
    void ExpireIcon(const IconObjectPtr& icon);
    /// Drops faded icons and closes the slot of one faded icon below live ones.
    void Update();
    /// The column with its lower left corner at (x, y), oldest icon lowest.
    void Draw(qv::graphics::CRenderer* renderer, float x, float y);
    /// Releases every icon.
    void Clear();

    const std::list<IconObjectPtr>& GetIcons() const { return m_Icons; }
    qv::core::CTimer* GetTimer() const { return m_Timer.get(); }

private:
    /// The fade of an expired icon is over.
    bool IsFaded(const CIconObject& icon, float now) const;

    std::list<IconObjectPtr> m_Icons;
    qv::core::TimerPtr m_Timer;
    float m_HideDelay = 0.0f;
    float m_ShowDelay = 0.0f;
    float m_MoveDownSpeed = 0.0f;
};

} // namespace kd
