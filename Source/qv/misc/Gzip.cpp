#include "qv/misc/Gzip.h"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "qv/misc/FileSystem.h"
#include "qv/misc/SaveFile.h"

namespace qv {
namespace misc {
namespace {

const unsigned kBlock = 32768;
const char kGzipChannel[] = "core";

/// The destination as the file layer names it; false when it does not fit.
bool DestinationPath(const std::wstring& destination, std::string& out)
{
    char utf8[kMaxPathBytes + 1];
    if (!WidePathToUtf8(destination.c_str(), utf8, sizeof utf8) || !utf8[0])
        return false;
    out = utf8;
    return true;
}

/// zlib's reason for a failed gz call.
std::string GzReason(gzFile gz)
{
    int code = 0;
    const char* text = ::gzerror(gz, &code);
    return code == Z_ERRNO ? std::strerror(errno) : text;
}

} // namespace

bool Compress(const std::wstring& source, const std::wstring& destination)
{
    std::string target;
    if (!DestinationPath(destination, target))
        return false;
    FILE* in = OpenFileW(source.c_str(), L"rb");
    if (!in)
        return false;
    const bool saved = SaveWholeFile(target, kGzipChannel, [in](CSaveFile& out) {
        // zlib writes through a descriptor of its own, which its close
        // flushes and lets go of; the save goes on with the file's own.
        const int fd = ::fcntl(::fileno(out.Get()), F_DUPFD_CLOEXEC, 0);
        gzFile gz = fd < 0 ? nullptr : ::gzdopen(fd, "wb6");
        if (!gz)
        {
            const int err = errno;
            if (fd >= 0)
                ::close(fd);
            return out.FailWrite(std::strerror(err ? err : ENOMEM));
        }
        std::vector<unsigned char> buffer(kBlock);
        std::string failure;
        for (;;)
        {
            const size_t n = std::fread(buffer.data(), 1, kBlock, in);
            if (n > 0 && ::gzwrite(gz, buffer.data(), static_cast<unsigned>(n)) != static_cast<int>(n))
            {
                failure = GzReason(gz);
                break;
            }
            if (n < kBlock)
            {
                if (std::ferror(in))
                    failure = "the source cannot be read";
                break;
            }
        }
        if (::gzclose(gz) != Z_OK && failure.empty())
            failure = std::strerror(errno ? errno : EIO);
        return failure.empty() || out.FailWrite(failure);
    });
    std::fclose(in);
    return saved;
}

bool Uncompress(const std::wstring& source, const std::wstring& destination)
{
    char utf8[kMaxPathBytes + 1];
    std::string target;
    if (!WidePathToUtf8(source.c_str(), utf8, sizeof utf8) || !DestinationPath(destination, target))
        return false;
    gzFile gz = ::gzopen(utf8, "rb");
    if (!gz)
        return false;
    const bool saved = SaveWholeFile(target, kGzipChannel, [&gz](CSaveFile& out) {
        std::vector<unsigned char> buffer(kBlock);
        for (;;)
        {
            const int n = ::gzread(gz, buffer.data(), kBlock);
            if (n < 0)
                return out.FailWrite("the gzip data cannot be read: " + GzReason(gz));
            if (n == 0)
                break;
            if (!out.Write(buffer.data(), static_cast<size_t>(n)))
                return false;
        }
        // A stream cut short reads like an end of file; the close reports it.
        const int closed = ::gzclose(gz);
        gz = nullptr;
        return closed == Z_OK || out.FailWrite("damaged or truncated gzip data");
    });
    if (gz)
        ::gzclose(gz);
    return saved;
}

} // namespace misc
} // namespace qv
