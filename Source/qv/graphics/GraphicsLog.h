#pragma once
// Log lines of the graphics code. Every line goes to the engine log and, when a
// sink is installed (tests), to that sink as well, so tests can check texts.
#include <functional>
#include <string>

namespace qv::graphics {

/// Receives every graphics log line: channel, level (0 trace .. 3 error), text.
using GraphicsLogSink = std::function<void(const char* channel, int level, const std::string& text)>;

/// Installs (or with an empty function removes) the sink; returns the old one.
GraphicsLogSink SetGraphicsLogSink(GraphicsLogSink sink);

/// Writes one printf-style line. The format is always our own text, never data.
void GraphicsLog(const char* channel, int level, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 3, 4)))
#endif
    ;

} // namespace qv::graphics
