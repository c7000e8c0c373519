#pragma once
// An image id and the engine image made from it: the picture record shared
// by image descriptions, brick templates and brick effect records.
#include "qv/core/Settings.h"
#include "qv/graphics/Image.h"
#include "qv/misc/String.h"

namespace kd {

class ImageInfo
{
public:
    /// Empty id, an image made from the empty texture id.
    ImageInfo();
    /// SetImageId(id).
    explicit ImageInfo(const qv::String<char, 88>& id);
    /// SetImageId of the group's "image_id" (absent reads as empty).
    explicit ImageInfo(const qv::core::CSettingsGroup& group);

    /// Copies the id (an over-long id is cut and logged by the fixed string)
    /// and rebuilds the image from the texture of that id. An animated
    /// texture's timer is moved to the group "visual_effects_timer" (kept in
    /// its own group when there is no such group), so every effect image
    /// pauses and scales with that group.
    void SetImageId(const qv::String<char, 88>& id);
    const qv::String<char, 88>& GetImageId() const { return m_ImageId; }

    qv::graphics::CImage& GetImage() { return m_Image; }
    const qv::graphics::CImage& GetImage() const { return m_Image; }

private:
    qv::String<char, 88> m_ImageId;
    qv::graphics::CImage m_Image;
};

} // namespace kd
