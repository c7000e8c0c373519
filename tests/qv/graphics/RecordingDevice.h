/*
 * Stands in for a real device so that tests can check what was sent and in which order. Calls
 * append to one shared list, from which the draw queries pick their entries; scene starts, mode
 * queries, snapshot requests and screen captures leave no entry.
 */
#pragma once
// A render device that records what the renderer hands it: every state call
// and every vertex list, in order, without drawing anything.
#include <string>
#include <vector>

#include "qv/graphics/RenderDevice.h"

namespace qv::graphics::test {

struct RecordedCall
{
    std::string Name;        // "SetTexture", "SetBlendMode", "SetProgram", "SetRenderTarget", "Draw", ...
    uint32_t Value = 0;      // state value, or the primitive type for "Draw"
    std::vector<RenderVertex> Vertices; // for "Draw"
};

class CRecordingDevice final : public CRenderDevice
{
public:
    bool Init(unsigned width, unsigned height, bool) override
    {
        // Both sizes share one number: 800 x 600 is stored as 8000600.
        Calls.push_back({"Init", width * 10000 + height, {}});
        return true;
    }
    // Clearing HasContext lets a test act out a device that cannot start a scene.
    bool BeginScene() override { return HasContext; }
    bool EndScene() override { Calls.push_back({"EndScene", 0, {}}); return true; }
    bool Clear(const Color&) override { Calls.push_back({"Clear", 0, {}}); return true; }
    // Stage and texture are packed together: stage 1 with texture 7 gives 1000007, which stays
    // unambiguous for names below 1000000.
    void SetTexture(unsigned stage, uint32_t name) override { Calls.push_back({"SetTexture", stage * 1000000 + name, {}}); }
    void SetBlendMode(uint32_t mode) override { Calls.push_back({"SetBlendMode", mode, {}}); }
    void SetProgram(uint32_t program) override { Calls.push_back({"SetProgram", program, {}}); }
    void SetRenderTarget(uint32_t name) override { Calls.push_back({"SetRenderTarget", name, {}}); }
    void DrawPrimitives(int type, const RenderVertex* v, unsigned count) override
    {
        // The vertices are copied, so the record stays valid when the caller reuses its buffer.
        Calls.push_back({"Draw", static_cast<uint32_t>(type), std::vector<RenderVertex>(v, v + count)});
    }
    void Flush() override { Calls.push_back({"Flush", 0, {}}); }
    bool EnumerateDisplayModes(std::list<Resolution>& out) override
    {
        out.push_back(Resolution{800, 600, true});
        return true;
    }
    void OnTexturesReleased(bool only) override { Calls.push_back({"OnTexturesReleased", only ? 1u : 0u, {}}); }
    void RequestRenderSnapshot() override {}
    bool CaptureScreen(std::vector<uint32_t>& pixels, int& w, int& h, int, int, int, int) override
    {
        // Reports failure with empty outputs, as there is no picture to read back.
        pixels.clear();
        w = h = 0;
        return false;
    }

    /// Vertex lists of the "Draw" calls, in order.
    std::vector<std::vector<RenderVertex>> Draws() const
    {
        std::vector<std::vector<RenderVertex>> out;
        for (const auto& c : Calls)
            if (c.Name == "Draw")
                out.push_back(c.Vertices);
        return out;
    }
    // Entry i here belongs to entry i of Draws(), since both walk the same list with the same
    // filter.
    std::vector<uint32_t> DrawTypes() const
    {
        std::vector<uint32_t> out;
        for (const auto& c : Calls)
            if (c.Name == "Draw")
                out.push_back(c.Value);
        return out;
    }

    bool HasContext = true;
    // Grows until the test clears it, so clear it to look at one step alone.
    std::vector<RecordedCall> Calls;
};

} // namespace qv::graphics::test
