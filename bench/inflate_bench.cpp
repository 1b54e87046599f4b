// Taking a 1 MB deflated map out of a package (zlib, CRC checked), against unzip -p of the same
// member in the same run.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "files/zip_member.h"
#include "platform/drives.h"
#include "tests/unit/support/map_builder.h"

namespace fs = std::filesystem;

namespace {

constexpr size_t member_bytes = 1 << 20;

// The real maps of the fixtures, then a generated one of 16,384 walls: 1 MB of map data.
std::string map_megabyte() {
    std::string bytes;
    for (const auto& e : fs::directory_iterator(std::string(MUVO_FIXTURES) + "/real/map")) {
        std::ifstream in(e.path(), std::ios::binary);
        bytes.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    while (bytes.size() < member_bytes) bytes += map_file_bytes(map_grid(64, 64, 1024, 8));
    bytes.resize(member_bytes);
    return bytes;
}

// A private drive C holding PACK.ZIP with the megabyte as BIG.MAP, packed by zip at its usual level.
struct package_drive {
    fs::path dir;
    bool made = false;
    package_drive() {
        std::string pattern = (fs::temp_directory_path() / "muvo_bench_XXXXXX").string();
        if (!mkdtemp(pattern.data())) return;
        dir = pattern;
        std::ofstream(dir / "BIG.MAP", std::ios::binary) << map_megabyte();
        const std::string command = "cd '" + dir.string() + "' && zip -q -6 PACK.ZIP BIG.MAP";
        made = std::system(command.c_str()) == 0;
        drives_set("C=" + dir.string());
    }
    ~package_drive() {
        std::error_code ec;
        fs::current_path(fs::temp_directory_path(), ec);  // the drive made the directory current
        fs::remove_all(dir, ec);
    }
};

void BM_inflate_1mb_member(benchmark::State& state) {
    package_drive drive;
    if (!drive.made) return state.SkipWithError("zip failed");
    std::vector<uint8_t> bytes;
    std::string name, reason;
    for (auto _ : state) {
        if (!zip_first_member("C:\\PACK.ZIP", ".MAP", SIZE_MAX, bytes, name, reason) || bytes.size() != member_bytes)
            return state.SkipWithError(reason.c_str());
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(member_bytes));
}
BENCHMARK(BM_inflate_1mb_member)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_unzip_p_1mb_member(benchmark::State& state) {
    package_drive drive;
    if (!drive.made) return state.SkipWithError("zip failed");
    const std::string command = "unzip -p '" + (drive.dir / "PACK.ZIP").string() + "' BIG.MAP >/dev/null";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) return state.SkipWithError("unzip failed");
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(member_bytes));
}
BENCHMARK(BM_unzip_p_1mb_member)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
