// Data-file check throughput: the file checker (list read, worker thread,
// the engine's CRC over 256 KiB reads) over 200 MB of files in a temp folder,
// against zlib's crc32 over the same files read the same way on the calling
// thread. Both read from the page cache (the files were just written). The
// checker's work runs on its worker, so compare the wall-clock figures; the
// engine's CPU column only shows the waiting main thread.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "RatioReport.h"
#include "game/screens/FileChecker.h"
#include "qv/misc/Crc.h"

namespace {

const size_t kFileCount = 200;
const size_t kFileSize = 1000 * 1000; // 200 MB in all
const size_t kChunk = 256 * 1024;

/// The files, their list and the working folder the checker reads them from.
class DataFolder
{
public:
    DataFolder()
    {
        std::string tmpl = (std::filesystem::temp_directory_path() / "qvbench-files-XXXXXX").string();
        m_Path = ::mkdtemp(&tmpl[0]) ? tmpl : std::string();
        m_Old = std::filesystem::current_path();
        std::filesystem::current_path(m_Path);
        std::filesystem::create_directories("data");
        std::string list = "<?xml version=\"1.0\"?>\n<files>\n";
        std::vector<unsigned char> bytes(kFileSize);
        uint32_t x = 12345;
        for (size_t i = 0; i < kFileCount; ++i) {
            for (unsigned char& b : bytes) {
                x = x * 1103515245u + 12345u;
                b = static_cast<unsigned char>(x >> 16);
            }
            const std::string name = "data/file" + std::to_string(i) + ".bin";
            std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                        static_cast<std::streamsize>(bytes.size()));
            const int32_t crc = static_cast<int32_t>(qv::misc::CalcCRC(bytes.data(), bytes.size()));
            list += "<file location=\"x\" name=\"" + name + "\" crc=\"" + std::to_string(crc) + "\" size=\"" +
                    std::to_string(kFileSize) + "\" zip=\"false\"/>\n";
            Names.push_back(name);
        }
        list += "</files>\n";
        std::ofstream("list.xml", std::ios::binary) << list;
    }
    ~DataFolder()
    {
        std::filesystem::current_path(m_Old);
        std::error_code ec;
        std::filesystem::remove_all(m_Path, ec);
    }
    std::vector<std::string> Names;

private:
    std::string m_Path;
    std::filesystem::path m_Old;
};

DataFolder& Folder()
{
    static DataFolder folder;
    return folder;
}

void BM_FileChecker(benchmark::State& state)
{
    Folder();
    boost::intrusive_ptr<kd::CFileChecker> checker(new kd::CFileChecker(qv::StringA88("checker")));
    for (auto _ : state) {
        checker->Run("list.xml");
        while (checker->GetState() == kd::CFileChecker::StateRunning)
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        if (checker->GetState() != kd::CFileChecker::StateFinished || checker->EnumChangedFiles() != 0)
            state.SkipWithError("the check did not pass");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileCount * kFileSize));
}
BENCHMARK(BM_FileChecker)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ZlibCrc32(benchmark::State& state)
{
    const std::vector<std::string>& names = Folder().Names;
    std::vector<unsigned char> buffer(kChunk);
    for (auto _ : state) {
        uLong all = 0;
        for (const std::string& name : names) {
            const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0) {
                state.SkipWithError("cannot open a file");
                break;
            }
            uLong c = ::crc32(0L, Z_NULL, 0);
            ssize_t got;
            while ((got = ::read(fd, buffer.data(), buffer.size())) > 0)
                c = ::crc32(c, buffer.data(), static_cast<uInt>(got));
            ::close(fd);
            all ^= c;
        }
        benchmark::DoNotOptimize(all);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileCount * kFileSize));
}
BENCHMARK(BM_ZlibCrc32)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    return bench::RunWithComparisons(argc, argv,
                                     {{"check 200 MB of files", "BM_FileChecker/real_time", "BM_ZlibCrc32/real_time", 0}});
}
