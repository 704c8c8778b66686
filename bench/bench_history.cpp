// `expdat history` of a file with 10,000 kept versions, in this process: the
// time per listing, and the most heap memory live at once while it runs,
// counted by this program's own operator new and delete.

#include "benchdata.h"
#include "expdatcli.h"
#include "fileaccess.h"

#include <atomic>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <sstream>
#include <unistd.h>

namespace {

std::atomic<std::size_t> liveBytes{0};
std::atomic<std::size_t> peakBytes{0};

void counted(std::size_t size) {
    const std::size_t now = liveBytes.fetch_add(size) + size;
    std::size_t peak = peakBytes.load();
    while (now > peak && !peakBytes.compare_exchange_weak(peak, now)) {
    }
}

// Each block carries its size in front, so that delete can count it.
constexpr std::size_t kHeader = alignof(std::max_align_t);

void* allocate(std::size_t size) {
    void* block = std::malloc(size + kHeader);
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    *static_cast<std::size_t*>(block) = size;
    counted(size);
    return static_cast<char*>(block) + kHeader;
}

void release(void* pointer) noexcept {
    if (pointer == nullptr) {
        return;
    }
    void* block = static_cast<char*>(pointer) - kHeader;
    liveBytes.fetch_sub(*static_cast<std::size_t*>(block));
    std::free(block);
}

constexpr int kVersions = 10'000;

// A server folder whose Exp.dat has kVersions versions, each a hard link to
// one 250-level file: the listing reads and loads every one all the same.
const std::filesystem::path& historyFile() {
    static const std::filesystem::path file = [] {
        const auto folder = std::filesystem::temp_directory_path() /
                            ("lxe-history-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder / "Exp.dat.history");
        const auto& bytes = lxe::bench::file250();
        std::ofstream(folder / "Exp.dat", std::ios::binary)
            .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        const auto first = folder / "Exp.dat.history" / lxe::files::versionName(1);
        std::ofstream(first, std::ios::binary)
            .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        for (int serial = 2; serial <= kVersions; ++serial) {
            std::filesystem::create_hard_link(first, folder / "Exp.dat.history" /
                                                         lxe::files::versionName(serial));
        }
        std::atexit([] { std::filesystem::remove_all(historyFile().parent_path()); });
        return folder / "Exp.dat";
    }();
    return file;
}

void History10000(benchmark::State& state) {
    const std::vector<std::string> args{"history", historyFile().string()};
    std::size_t peak = 0;
    for (auto _ : state) {
        std::ostringstream out;
        std::ostringstream err;
        const std::size_t before = liveBytes.load();
        peakBytes.store(before);
        const int status = lxe::cli::run(args, out, err);
        peak = std::max(peak, peakBytes.load() - before);
        if (status != 0) {
            state.SkipWithError(err.str().c_str());
        }
        benchmark::DoNotOptimize(out);
    }
    state.counters["peakMiB"] = static_cast<double>(peak) / (1024.0 * 1024.0);
}
BENCHMARK(History10000)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

void* operator new(std::size_t size) {
    return allocate(size);
}
void* operator new[](std::size_t size) {
    return allocate(size);
}
void operator delete(void* pointer) noexcept {
    release(pointer);
}
void operator delete[](void* pointer) noexcept {
    release(pointer);
}
void operator delete(void* pointer, std::size_t) noexcept {
    release(pointer);
}
void operator delete[](void* pointer, std::size_t) noexcept {
    release(pointer);
}

BENCHMARK_MAIN();
