// The Theora decoder library is loaded when the first video needs it, not
// with the program: Debian's build of it brings the whole cairo drawing
// stack along (fonts, pixman, compression), which every start would pay for
// before its first frame although most runs play no video at all.
//
// The decoder functions the players call (the current interface and the
// legacy one) are defined here and forward to the library, loaded once on
// first use, from any thread: the decoding threads may be the first. When it
// cannot be loaded, the reason is logged once and every call fails the way a
// broken stream does (headers refused, no decoder), so a video does not open
// and the game goes on without it.
#include <dlfcn.h>

#include <theora/theora.h>
#include <theora/theoradec.h>

#include <cstring>
#include <mutex>

#include "qv/diag/Log.h"

// Functions that answer a value: return type, name, parameters, arguments,
// the answer when the library is missing.
#define QV_THEORA_VALUE_FUNCTIONS(X)                                                                              \
    X(ogg_int64_t, th_granule_frame, (void* a, ogg_int64_t b), (a, b), -1)                                       \
    X(double, th_granule_time, (void* a, ogg_int64_t b), (a, b), -1.0)                                           \
    X(int, th_packet_iskeyframe, (ogg_packet * a), (a), -1)                                                      \
    X(int, th_decode_headerin, (th_info * a, th_comment* b, th_setup_info** c, ogg_packet* d), (a, b, c, d),     \
      TH_EFAULT)                                                                                                 \
    X(th_dec_ctx*, th_decode_alloc, (const th_info* a, const th_setup_info* b), (a, b), nullptr)                 \
    X(int, th_decode_ctl, (th_dec_ctx * a, int b, void* c, size_t d), (a, b, c, d), TH_EFAULT)                   \
    X(int, th_decode_packetin, (th_dec_ctx * a, const ogg_packet* b, ogg_int64_t* c), (a, b, c), TH_EFAULT)      \
    X(int, th_decode_ycbcr_out, (th_dec_ctx * a, th_ycbcr_buffer b), (a, b), TH_EFAULT)                          \
    X(int, theora_decode_header, (theora_info * a, theora_comment* b, ogg_packet* c), (a, b, c), OC_FAULT)       \
    X(int, theora_decode_init, (theora_state * a, theora_info* b), (a, b), OC_FAULT)                             \
    X(int, theora_decode_packetin, (theora_state * a, ogg_packet* b), (a, b), OC_FAULT)                          \
    X(int, theora_decode_YUVout, (theora_state * a, yuv_buffer* b), (a, b), OC_FAULT)                            \
    X(ogg_int64_t, theora_granule_frame, (theora_state * a, ogg_int64_t b), (a, b), -1)                          \
    X(double, theora_granule_time, (theora_state * a, ogg_int64_t b), (a, b), -1.0)

// Functions without an answer: name, parameter type. Without the library the
// structures they set up or clear are zeroed, the rest does nothing.
#define QV_THEORA_CLEARING_FUNCTIONS(X)                                                                           \
    X(th_info_init, th_info) X(th_info_clear, th_info) X(th_comment_init, th_comment)                             \
    X(th_comment_clear, th_comment) X(theora_info_init, theora_info) X(theora_info_clear, theora_info)            \
    X(theora_comment_init, theora_comment) X(theora_comment_clear, theora_comment)
#define QV_THEORA_FREEING_FUNCTIONS(X)                                                                            \
    X(th_setup_free, th_setup_info) X(th_decode_free, th_dec_ctx) X(theora_clear, theora_state)

namespace {

constexpr const char* kLibrary = "libtheoradec.so.1";

struct TheoraApi
{
    bool Loaded = false;
#define QV_VALUE_POINTER(type, name, params, args, missing) type(*name) params = nullptr;
#define QV_VOID_POINTER(name, arg) void (*name)(arg*) = nullptr;
    QV_THEORA_VALUE_FUNCTIONS(QV_VALUE_POINTER)
    QV_THEORA_CLEARING_FUNCTIONS(QV_VOID_POINTER)
    QV_THEORA_FREEING_FUNCTIONS(QV_VOID_POINTER)
#undef QV_VALUE_POINTER
#undef QV_VOID_POINTER
};

template <typename F>
bool Resolve(void* handle, const char* name, F& out)
{
    out = reinterpret_cast<F>(dlsym(handle, name));
    return out != nullptr;
}

const TheoraApi& Api()
{
    static TheoraApi api;
    static std::once_flag once;
    std::call_once(once, [] {
        void* handle = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
        bool ok = handle != nullptr;
#define QV_RESOLVE_VALUE(type, name, params, args, missing) ok = ok && Resolve(handle, #name, api.name);
#define QV_RESOLVE_VOID(name, arg) ok = ok && Resolve(handle, #name, api.name);
        QV_THEORA_VALUE_FUNCTIONS(QV_RESOLVE_VALUE)
        QV_THEORA_CLEARING_FUNCTIONS(QV_RESOLVE_VOID)
        QV_THEORA_FREEING_FUNCTIONS(QV_RESOLVE_VOID)
#undef QV_RESOLVE_VALUE
#undef QV_RESOLVE_VOID
        if (!ok)
        {
            const char* why = dlerror();
            qv::diag::CLog::Instance().Write("video", qv::diag::LogError, "cannot load the Theora decoder %s: %s",
                                             kLibrary, why ? why : "a function is missing");
            api = TheoraApi();
            return;
        }
        api.Loaded = true;
    });
    return api;
}

} // namespace

extern "C" {

#define QV_DEFINE_VALUE(type, name, params, args, missing)                                                       \
    type name params                                                                                             \
    {                                                                                                            \
        const TheoraApi& api = Api();                                                                            \
        return api.Loaded ? api.name args : missing;                                                             \
    }
#define QV_DEFINE_CLEARING(name, arg)                                                                             \
    void name(arg* p)                                                                                            \
    {                                                                                                            \
        const TheoraApi& api = Api();                                                                            \
        if (api.Loaded)                                                                                          \
            api.name(p);                                                                                         \
        else if (p)                                                                                              \
            std::memset(p, 0, sizeof *p);                                                                        \
    }
#define QV_DEFINE_FREEING(name, arg)                                                                              \
    void name(arg* p)                                                                                            \
    {                                                                                                            \
        const TheoraApi& api = Api();                                                                            \
        if (api.Loaded)                                                                                          \
            api.name(p);                                                                                         \
    }
QV_THEORA_VALUE_FUNCTIONS(QV_DEFINE_VALUE)
QV_THEORA_CLEARING_FUNCTIONS(QV_DEFINE_CLEARING)
QV_THEORA_FREEING_FUNCTIONS(QV_DEFINE_FREEING)

} // extern "C"
