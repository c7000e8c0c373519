#pragma once
// Textures and shader programs for surfaces and pixel shaders, made through
// the state-shadowing COpenGL.
#include "qv/graphics/ResourceDevice.h"

namespace qv::graphics::opengl {

class COpenGLResourceDevice final : public CResourceDevice
{
public:
    /// The process-wide instance (one GL context per process).
    static COpenGLResourceDevice& Instance();
    /// Makes it the graphics resource device unless one is installed already.
    static void Install();

    uint32_t CreateTexture(unsigned format, unsigned width, unsigned height) override;
    void DeleteTexture(uint32_t name) override;
    void UploadTexture(uint32_t name, unsigned format, unsigned width, unsigned height, const void* data,
                       size_t bytes) override;
    void ReadTexture(uint32_t name, uint32_t* pixels) override;
    uint32_t CreateFragmentShader() override;
    bool CompileShader(uint32_t shader, const char* text, int length, std::string* infoLog) override;
    uint32_t CreateProgram() override;
    bool LinkProgram(uint32_t program, uint32_t shader, std::string* infoLog) override;
    void DeleteShader(uint32_t shader) override;
    void DeleteProgram(uint32_t program) override;

private:
    COpenGLResourceDevice() = default;
};

} // namespace qv::graphics::opengl
