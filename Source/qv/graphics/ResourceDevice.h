#pragma once
// What surfaces and pixel shaders need of the graphics back end: textures with
// their storage, uploads and read-backs, and fragment-shader programs. The GL
// back end installs its implementation; until one is installed a silent device
// answers (no texture is made, no shader compiles), so code that runs without
// a GPU stays harmless.
#include <cstddef>
#include <cstdint>
#include <string>

namespace qv::graphics {

class CResourceDevice
{
public:
    virtual ~CResourceDevice() = default;

    /// A new texture (linear filtering, clamped edges) with storage for
    /// width x height pixels of the surface format; a compressed format gets its
    /// storage from the first upload, an unknown one none. 0 when none is made.
    virtual uint32_t CreateTexture(unsigned format, unsigned width, unsigned height) = 0;
    /// Deletes the texture; drawing still queued with it is drawn first. 0 is ignored.
    virtual void DeleteTexture(uint32_t name) = 0;
    /// Replaces level 0 with width x height pixels of a supported format; for
    /// a compressed format `bytes` is exactly the block data of that size.
    virtual void UploadTexture(uint32_t name, unsigned format, unsigned width, unsigned height, const void* data,
                               size_t bytes) = 0;
    /// Reads level 0 into 0xAARRGGBB words (width x height of the texture).
    virtual void ReadTexture(uint32_t name, uint32_t* pixels) = 0;

    /// A new fragment shader object (0 when none can be made).
    virtual uint32_t CreateFragmentShader() = 0;
    /// Compiles the source text; false with the compiler's log in *infoLog.
    virtual bool CompileShader(uint32_t shader, const char* text, int length, std::string* infoLog) = 0;
    virtual uint32_t CreateProgram() = 0;
    /// Links the program from one fragment shader; false with the linker's log.
    virtual bool LinkProgram(uint32_t program, uint32_t shader, std::string* infoLog) = 0;
    /// 0 is ignored by both.
    virtual void DeleteShader(uint32_t shader) = 0;
    virtual void DeleteProgram(uint32_t program) = 0;
};

/// The installed device, or the silent one; never null.
CResourceDevice& GetResourceDevice();
/// Installs the back end's device (null returns to the silent one). The device
/// must outlive its use.
void SetResourceDevice(CResourceDevice* device);
/// True once a back end installed its device.
bool HasResourceDevice();

} // namespace qv::graphics
