// Linked into every test program: the defaults every test runs with, whether
// it is started by CTest, by hand or under a debugger. Programs that draw,
// link the GUI or test the game add GlEnvironment.cpp, GuiEnvironment.cpp and
// GameEnvironment.cpp.
#include <gtest/gtest.h>

#include <cstdlib>

#include "qv/diag/Log.h"
#include "support/ProcessStateReset.h"
#include "support/TestPaths.h"

namespace {

// Standard error's limits (repeats, size) belong to a run: each test starts
// them afresh, so what one test wrote never hides what the next one writes.
class CErrorLimitsRestart : public ::testing::EmptyTestEventListener
{
public:
    void OnTestStart(const ::testing::TestInfo&) override { qv::diag::RestartErrorLimits(); }
};

struct TestEnvironment
{
    TestEnvironment()
    {
        // Drawing through SDL's offscreen driver (Mesa llvmpipe, no display)
        // and audio through the dummy driver, unless the caller chose others.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        setenv("QV_TEST_SOURCE_DIR", qvtest::SourceDir(), 0);
        setenv("QV_TEST_BINARY_DIR", qvtest::BinaryDir(), 0);
        // The working directory and the environment end with the test that
        // changed them (gtest owns the listener).
        ::testing::UnitTest::GetInstance()->listeners().Append(new qvtest::CProcessStateReset());
        ::testing::UnitTest::GetInstance()->listeners().Append(new CErrorLimitsRestart());
    }
};

const TestEnvironment g_TestEnvironment;

} // namespace

// The leak check stops every thread and scans their stacks and thread-local
// blocks. Mesa's rasteriser threads keep dynamic thread-local blocks that the
// check's tracer sometimes reads after they went away, and the whole test then
// dies with "Tracer caught signal 11" depending on nothing but the binary's
// layout. Our code keeps no heap objects reachable only from thread-local
// storage, so the scan of those blocks is left out.
extern "C" const char* __lsan_default_options()
{
    return "use_tls=0";
}

// Leaks inside the system's graphics and window libraries are not ours; nor
// are the dynamic loader's records of the libraries they open.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:_dl_map_object_deps\n"
           "leak:_dlerror_run\n"
           "leak:add_to_global_resize\n"
           "leak:libSDL2\n"
           "leak:libGLX\n"
           "leak:libGL.so\n"
           "leak:libEGL\n"
           "leak:libgallium\n"
           "leak:swrast_dri\n"
           "leak:libLLVM\n"
           "leak:libdbus\n"
           "leak:libX11\n"
           "leak:libfontconfig\n";
}

extern "C" const char* __ubsan_default_options()
{
    return "print_stacktrace=1:halt_on_error=1";
}
