#pragma once

// What the kill and full-disk trials share: the scratch server folder, the
// whole files a trial may leave behind, and reading what is on disk.

#include "expdatlayout.h"
#include "leveleditor.h"
#include "leveltable.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lxe::trials {

namespace fs = std::filesystem;
using expdat::Bytes;

// A 250-level table as a load gives it; `seed` varies every experience value.
inline LevelTable table250(int seed) {
    LevelTable table{};
    for (int i = 1; i <= kLastRecordIndex; ++i) {
        auto& record = table[static_cast<std::size_t>(i)];
        record.Level = static_cast<std::int16_t>(i);
        record.LevelCode = static_cast<std::int16_t>(i);
        record.Xp = 100.0 * i * i + seed;
        record.Xp2 = record.Xp;
    }
    return table;
}

// The bytes Save writes for that table with Level Max 250 and index 1, as the
// window builds them from its boxes.
inline Bytes saveBytes250(int seed) {
    auto bytes = editor::saveBytes(table250(seed), "250", "1", '.');
    return bytes ? bytes.value() : Bytes{};
}

// The whole file, or nullopt when it does not exist or cannot be read.
inline std::optional<Bytes> readWhole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        return std::nullopt;
    }
    return bytes;
}

inline bool writeWhole(const fs::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    return static_cast<bool>(out);
}

// One of the whole files a trial may find on disk, with a name for reports.
struct KnownFile {
    std::string name;
    Bytes bytes;
};

// The name of the known file these bytes are exactly, or a description of
// what they are instead ("missing", "65272 bytes matching none").
inline std::string identify(const std::optional<Bytes>& bytes,
                            const std::vector<KnownFile>& known) {
    if (!bytes) {
        return "missing";
    }
    for (const KnownFile& file : known) {
        if (*bytes == file.bytes) {
            return file.name;
        }
    }
    return std::to_string(bytes->size()) + " bytes matching no whole file";
}

// Files in the folder other than Exp.dat, Exp.dat.sav and the lock file
// (which stays between saves, as the folder does).
inline std::vector<std::string> strayFiles(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name == "Exp.dat.history") {
            // The history holds numbered versions ("000012.dat") and nothing else.
            for (const auto& version : fs::directory_iterator(entry.path())) {
                const std::string kept = version.path().filename().string();
                if (kept.size() < 5 || !kept.ends_with(".dat") ||
                    kept.find_first_not_of("0123456789") != kept.size() - 4) {
                    names.push_back(name + "/" + kept);
                }
            }
        } else if (name != "Exp.dat" && name != "Exp.dat.sav" && name != ".lxe-lock") {
            names.push_back(name);
        }
    }
    return names;
}

} // namespace lxe::trials
