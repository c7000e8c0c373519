#include "game/services/ImageInfo.h"

#include "qv/core/TimeManager.h"

namespace kd {

ImageInfo::ImageInfo() : m_Image(qv::String<char, 88>()) {}

ImageInfo::ImageInfo(const qv::String<char, 88>& id) { SetImageId(id); }

ImageInfo::ImageInfo(const qv::core::CSettingsGroup& group)
{
    SetImageId(qv::String<char, 88>(group.GetValue(qv::StringA88("image_id"))));
}

void ImageInfo::SetImageId(const qv::String<char, 88>& id)
{
    m_ImageId = id;
    m_Image = qv::graphics::CImage(m_ImageId);
    // Animated textures run on the visual-effects group, so pausing or
    // slowing the game's effects pauses or slows them too.
    qv::core::CTimer* timer = m_Image.GetTimer();
    if (!timer)
        return;
    if (qv::core::CGroupTimer* group = qv::core::CTimeManager::Instance().GetTimer("visual_effects_timer"))
        timer->SetGroup(group);
}

} // namespace kd
