/*
 * Keeps one process-wide device pointer and puts a do-nothing device in its place while the
 * pointer is null, so callers use the returned reference without a null test.
 */
#include "qv/graphics/ResourceDevice.h"

namespace qv::graphics {
namespace {

class CSilentResourceDevice final : public CResourceDevice
{
public:
    uint32_t CreateTexture(unsigned, unsigned, unsigned) override { return 0; }
    void DeleteTexture(uint32_t) override {}
    void UploadTexture(uint32_t, unsigned, unsigned, unsigned, const void*, size_t) override {}
    void ReadTexture(uint32_t, uint32_t*) override {}
    uint32_t CreateFragmentShader() override { return 0; }
    bool CompileShader(uint32_t, const char*, int, std::string* infoLog) override
    {
        // The log is optional, so a null infoLog is skipped and the failure shows only in the
        // return value.
        if (infoLog)
            *infoLog = "no graphics back end";
        return false;
    }
    uint32_t CreateProgram() override { return 0; }
    bool LinkProgram(uint32_t, uint32_t, std::string* infoLog) override
    {
        if (infoLog)
            *infoLog = "no graphics back end";
        return false;
    }
    void DeleteShader(uint32_t) override {}
    void DeleteProgram(uint32_t) override {}
};

CSilentResourceDevice g_Silent;
CResourceDevice* g_Device = nullptr;

} // namespace

CResourceDevice& GetResourceDevice() { return g_Device ? *g_Device : g_Silent; }
// Only the pointer is stored: nothing is deleted here, and textures made by a previous device are
// not carried over.
void SetResourceDevice(CResourceDevice* device) { g_Device = device; }
bool HasResourceDevice() { return g_Device != nullptr; }

} // namespace qv::graphics
