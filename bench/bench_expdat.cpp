// Decoding and encoding a 250-level Exp.dat beside plain std::from_chars /
// std::to_chars of the same numbers, and a whole Save with and without the
// flush to disk.

#include "benchdata.h"
#include "editsession.h"
#include "expdatfile.h"
#include "flushswitch.h"

#include <QTemporaryDir>
#include <array>
#include <benchmark/benchmark.h>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

using namespace lxe;
using namespace lxe::expdat;

void Decode250(benchmark::State& state) {
    const Bytes& bytes = bench::file250();
    for (auto _ : state) {
        auto loaded = decodeFile(bytes, '.');
        benchmark::DoNotOptimize(loaded);
    }
}
BENCHMARK(Decode250);

// The floor of decoding: the same 753 numbers (three columns of records 0 to
// 250) read with std::from_chars from the same bytes, each column cut at its NUL.
void Decode250Floor(benchmark::State& state) {
    const Bytes& bytes = bench::file250();
    for (auto _ : state) {
        std::array<double, 3 * (kLastRecordIndex + 1)> numbers{};
        std::size_t n = 0;
        for (std::size_t record = 0; record <= kLastRecordIndex; ++record) {
            for (std::size_t c = 0; c < 3; ++c) {
                const char* column = bytes.data() + recordOffset(record) + kColumnOffsets[c];
                const void* nul = std::memchr(column, '\0', kColumnSize);
                const char* end = nul ? static_cast<const char*>(nul) : column + kColumnSize;
                std::from_chars(column, end, numbers[n++]);
            }
        }
        benchmark::DoNotOptimize(numbers);
    }
}
BENCHMARK(Decode250Floor);

void Encode250(benchmark::State& state) {
    const LevelTable& table = bench::table250();
    for (auto _ : state) {
        auto bytes = encodeFile(table, 250, 1.0, '.');
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(Encode250);

// The floor of encoding: a 65,272-byte buffer filled with the same numbers by
// std::to_chars, 4 columns of each of the 251 records, blanks elsewhere.
void Encode250Floor(benchmark::State& state) {
    const LevelTable& table = bench::table250();
    for (auto _ : state) {
        Bytes out(fileSize(kMaxLevelMax), '\0');
        for (std::size_t record = 0; record <= kLastRecordIndex; ++record) {
            char* start = out.data() + recordOffset(record);
            const double xp = table[record].Xp;
            std::to_chars(start + kColumnOffsets[0], start + kColumnOffsets[1],
                          table[record].LevelCode);
            for (std::size_t c = 1; c < 4; ++c) {
                std::to_chars(start + kColumnOffsets[c], start + kColumnOffsets[c] + kColumnSize,
                              xp);
            }
        }
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(Encode250Floor);

// A whole Save as the window runs it, without the Reload after it: the bytes
// from the boxes' texts, the backup, and the atomic replace, in a scratch
// server folder in the system's temporary folder.
void runSave(benchmark::State& state, bool flushToDisk) {
    QTemporaryDir server;
    const std::string script = server.path().toStdString() + "/Script/";
    if (!server.isValid() || !std::filesystem::create_directory(script)) {
        state.SkipWithError("cannot make a scratch server folder");
        return;
    }
    const std::string file = script + "Exp.dat";
    const Bytes& first = bench::file250();
    std::ofstream(file, std::ios::binary)
        .write(first.data(), static_cast<std::streamsize>(first.size()));
    bench::FlushSwitch flushes(flushToDisk);
    // Two tables in turn, as a save of the bytes a file already holds writes nothing.
    std::array<LoadedTable, 2> tables{};
    for (auto& table : tables) {
        table.table = bench::table250();
        table.levelMax = 250;
    }
    tables[1].table[1].Xp += 1.0;
    std::size_t turn = 0;
    for (auto _ : state) {
        editor::EditSession session('.');
        if (const auto adopted = session.adopt(file, tables[turn++ % 2]); !adopted) {
            state.SkipWithError(adopted.error().message.c_str());
            break;
        }
        const auto saved = session.save();
        if (!saved) {
            state.SkipWithError(saved.error().message.c_str());
            break;
        }
    }
    state.counters["syncs"] = benchmark::Counter(static_cast<double>(flushes.calls()),
                                                 benchmark::Counter::kAvgIterations);
    state.SetLabel(bench::fileSystemOf(script));
}

void Save250(benchmark::State& state) {
    runSave(state, true);
}
BENCHMARK(Save250)->Unit(benchmark::kMillisecond)->UseRealTime();

void Save250NoFlush(benchmark::State& state) {
    runSave(state, false);
}
BENCHMARK(Save250NoFlush)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace
