#include "qv/misc/Gzip.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <vector>

#include "qv/diag/Log.h"
#include "qv/misc/FileSystem.h"

namespace qv {
namespace misc {
namespace {

const unsigned kBlock = 32768;

// A temporary file beside the target, renamed over it once complete.
struct TempTarget
{
    std::string Target;
    std::string Temp;
    int Fd = -1;

    bool Create(const std::wstring& destination)
    {
        char utf8[kMaxPathBytes + 1];
        if (!WidePathToUtf8(destination.c_str(), utf8, sizeof utf8) || !utf8[0])
            return false;
        Target = utf8;
        Temp = Target + ".tmp-XXXXXX";
        Fd = ::mkstemp(&Temp[0]);
        if (Fd < 0)
            return false;
        ::fchmod(Fd, 0644);
        return true;
    }
    bool Commit()
    {
        if (std::rename(Temp.c_str(), Target.c_str()) == 0)
            return true;
        ::unlink(Temp.c_str());
        return false;
    }
    void Discard() { ::unlink(Temp.c_str()); }
};

} // namespace

bool Compress(const std::wstring& source, const std::wstring& destination)
{
    FILE* in = OpenFileW(source.c_str(), L"rb");
    if (!in)
        return false;
    TempTarget out;
    if (!out.Create(destination))
    {
        std::fclose(in);
        return false;
    }
    gzFile gz = ::gzdopen(out.Fd, "wb6");
    if (!gz)
    {
        ::close(out.Fd);
        out.Discard();
        std::fclose(in);
        return false;
    }
    std::vector<unsigned char> buffer(kBlock);
    bool ok = true;
    for (;;)
    {
        const size_t n = std::fread(buffer.data(), 1, kBlock, in);
        if (n > 0 && ::gzwrite(gz, buffer.data(), static_cast<unsigned>(n)) != static_cast<int>(n))
        {
            ok = false;
            break;
        }
        if (n < kBlock)
        {
            ok = !std::ferror(in);
            break;
        }
    }
    ok = ::gzclose(gz) == Z_OK && ok;
    std::fclose(in);
    if (!ok)
    {
        out.Discard();
        return false;
    }
    return out.Commit();
}

bool Uncompress(const std::wstring& source, const std::wstring& destination)
{
    char utf8[kMaxPathBytes + 1];
    if (!WidePathToUtf8(source.c_str(), utf8, sizeof utf8))
        return false;
    gzFile gz = ::gzopen(utf8, "rb");
    if (!gz)
        return false;
    TempTarget out;
    FILE* f = out.Create(destination) ? ::fdopen(out.Fd, "wb") : nullptr;
    if (!f)
    {
        if (out.Fd >= 0)
        {
            ::close(out.Fd);
            out.Discard();
        }
        ::gzclose(gz);
        return false;
    }
    std::vector<unsigned char> buffer(kBlock);
    bool ok = true;
    for (;;)
    {
        const int n = ::gzread(gz, buffer.data(), kBlock);
        if (n < 0)
        {
            int code = 0;
            diag::CLog::Instance().Write("core", diag::LogWarning, "Uncompress: %s", ::gzerror(gz, &code));
            ok = false;
            break;
        }
        if (n == 0)
            break;
        if (std::fwrite(buffer.data(), 1, static_cast<size_t>(n), f) != static_cast<size_t>(n))
        {
            ok = false;
            break;
        }
    }
    // A stream cut short reads like an end of file; the close reports it.
    const int closed = ::gzclose(gz);
    if (ok && closed != Z_OK)
    {
        diag::CLog::Instance().Write("core", diag::LogWarning, "Uncompress: damaged or truncated gzip data");
        ok = false;
    }
    ok = std::fclose(f) == 0 && ok;
    if (!ok)
    {
        out.Discard();
        return false;
    }
    return out.Commit();
}

} // namespace misc
} // namespace qv
