#pragma once
// Reporting of texts cut to fit a fixed-capacity string.
#include <cstddef>

namespace qv {
/// Logs that a text of `wanted` elements (element size e) was cut to `kept`.
void ReportStringCut(const void* text, int e, size_t wanted, size_t kept);
} // namespace qv
