/*
 * Formats each graphics line once, then passes the same text to the engine log and the optional
 * sink.
 */
#include "qv/graphics/GraphicsLog.h"

#include "qv/diag/Log.h"

#include <cstdarg>
#include <cstdio>
#include <utility>

namespace qv::graphics {
namespace {
GraphicsLogSink& Sink()
{
    static GraphicsLogSink sink;
    return sink;
}
} // namespace

GraphicsLogSink SetGraphicsLogSink(GraphicsLogSink sink)
{
    std::swap(Sink(), sink);
    return sink;
}

void GraphicsLog(const char* channel, int level, const char* format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    // Longer text is cut to 1023 characters plus the terminator, for log and sink alike.
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);

    qv::diag::CLog::Instance().Write(channel, level, "%s", text);

    if (Sink())
        Sink()(channel, level, std::string(text));
}

} // namespace qv::graphics
