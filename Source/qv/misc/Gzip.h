#pragma once
// gzip packing and unpacking of whole files (RFC 1952, level 6).
#include <string>

namespace qv {
namespace misc {

/// Packs source into destination. True when the whole source was read and
/// the packed file written; the destination is replaced only then
/// (qv/misc/SaveFile.h).
bool Compress(const std::wstring& source, const std::wstring& destination);
/// Unpacks a gzip file; a file that is not gzip data is copied unchanged.
/// Same all-or-nothing rule for the destination.
bool Uncompress(const std::wstring& source, const std::wstring& destination);

} // namespace misc
} // namespace qv
