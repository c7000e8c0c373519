#pragma once
// One-frame render statistics: on request the render device records every
// texture bind, blend change and draw of the next frame and writes a plain-text
// report "render_snapshot_at_<date>" into the application-data folder.
#include <cstdint>
#include <string>
#include <vector>

#include "qv/graphics/RenderTypes.h"

namespace qv::graphics {

class CSurface;

class CRenderStatistics
{
public:
    std::vector<CSurface*> surfaces; ///< in order of first bind; null = GL name 0
    std::vector<uint32_t> vmem;
    std::vector<uint32_t> tc;
    std::vector<float> pr;
    std::vector<float> tf;
    std::vector<uint32_t> vp;
    std::vector<std::string> log;
    int32_t textureChanges = 0;
    int32_t blendChanges = 0;
    int32_t videoMemory = 0;
    int32_t triangles = 0;
    int32_t subOptimalChanges = 0;
    float pixels = 0.0f;
    float texels = 0.0f;
    CSurface* currentSurface = nullptr;
    int32_t currentIndex = -1;

    void OnTextureChange(CSurface* s);
    void OnBlendChange(int mode);
    void OnDraw(int type, const RenderVertex* vertices, unsigned count);
    /// The report's text.
    std::string FormatReport() const;

private:
    int32_t EntryOf(CSurface* s);
};

/// The recording of this frame, or null.
CRenderStatistics* GetRenderStatistics();
/// Starts recording. `bound` is the texture still bound from the previous
/// frame (may be null): draws before the first bind are charged to it.
void StartRenderStatistics(CSurface* bound = nullptr);
void OnTextureChange(CSurface* surface);
void OnBlendChange(int mode);
void OnDraw(int type, const RenderVertex* vertices, unsigned count);
/// Folder the report goes to (the application-data folder).
void SetRenderSnapshotFolder(const std::wstring& folder);
/// Writes the report (temporary file, then rename; a failure is logged) and
/// ends the recording. Answers the path written, or empty.
std::wstring WriteRenderSnapshot();
/// The report's file name for a calendar time: "render_snapshot_at_" and the
/// first 24 characters of ctime with spaces and colons as "_".
std::string RenderSnapshotName(long time);

} // namespace qv::graphics
