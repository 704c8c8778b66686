// Writes the seed corpus of the fuzz targets: lxe_fuzz_seeds <folder>
// makes <folder>/expdat, config, numbertext and editorboxes. The committed
// fuzz/corpus was made by it; rerun it after changing a seed here.

#include "expdatlayout.h"
#include "numbertext.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace {

using lxe::LevelTable;
using lxe::expdat::Bytes;
namespace fs = std::filesystem;

bool writeSeed(const fs::path& folder, std::string_view name, std::string_view content) {
    fs::create_directories(folder);
    std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    return static_cast<bool>(out);
}

std::string asString(const Bytes& bytes) {
    return {bytes.begin(), bytes.end()};
}

// A table as a load gives it, with experience growing by level.
LevelTable table(double (*experience)(int)) {
    LevelTable t{};
    for (int i = 1; i <= lxe::kLastRecordIndex; ++i) {
        auto& record = t[static_cast<std::size_t>(i)];
        record.Level = static_cast<std::int16_t>(i);
        record.LevelCode = static_cast<std::int16_t>(i);
        record.Xp = experience(i);
    }
    return t;
}

std::string saved(const LevelTable& t, int levelMax, double multiplier) {
    const auto bytes = lxe::expdat::encodeFile(t, levelMax, multiplier, '.');
    return bytes ? asString(bytes.value()) : std::string();
}

// A file laid out by hand: the count byte, then records of four columns
// (each text followed by NULs up to 64 bytes).
std::string handFile(std::uint8_t countByte, const std::vector<std::array<std::string, 4>>& rows) {
    using namespace lxe::expdat;
    Bytes file;
    const auto header = encodeHeader(countByte - 1);
    file.insert(file.end(), header.begin(), header.end());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto index = encodeUint32(static_cast<std::uint32_t>(i));
        file.insert(file.end(), index.begin(), index.end());
        for (const std::string& text : rows[i]) {
            const Column column = encodeColumn(text, kColumnSize);
            file.insert(file.end(), column.begin(), column.end());
        }
    }
    return asString(file);
}

std::string withSelector(char selector, std::string_view text) {
    return std::string(1, selector) + std::string(text);
}

std::string rawDouble(double value) {
    const auto raw = std::bit_cast<std::array<char, 8>>(value);
    return std::string(1, '\0') + std::string(raw.begin(), raw.end());
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    const fs::path root = argv[1];
    bool ok = true;

    // Exp.dat: valid files of several Level Max, the worked example, and the
    // malformed shapes a load must refuse with a message.
    const fs::path expdat = root / "expdat";
    LevelTable worked{};
    worked[1].LevelCode = 1;
    worked[1].Xp = 1500;
    worked[2].LevelCode = 2;
    const LevelTable growing = table([](int i) { return 125.0 * i * i; });
    const LevelTable wide = table([](int i) { return i % 3 == 0 ? -7.5 * i : 1e13 * i * i; });
    ok &= writeSeed(expdat, "worked-example.dat", saved(worked, 2, 2.0));
    ok &= writeSeed(expdat, "levelmax-1.dat", saved(growing, 1, 1.0));
    ok &= writeSeed(expdat, "levelmax-2.dat", saved(growing, 2, 1.0));
    ok &= writeSeed(expdat, "levelmax-50.dat", saved(growing, 50, 1.0));
    ok &= writeSeed(expdat, "levelmax-250.dat", saved(growing, 250, 1.0));
    ok &= writeSeed(expdat, "levelmax-250-exponents.dat", saved(wide, 250, 3.0));
    std::string oddHeader = saved(growing, 3, 1.0);
    oddHeader[4] = 9; // FieldCount
    oddHeader[8] = 7; // RecordSize
    oddHeader[9] = 0;
    oddHeader[1] = 'x'; // the count's other bytes are never read
    ok &= writeSeed(expdat, "odd-header.dat", oddHeader);
    ok &= writeSeed(expdat, "hand-columns.dat",
                    handFile(4, {{"0", "0", "0", "0"},
                                 {" 2.5 ", "250   ", "1.5E+15", "garbage"},
                                 {"3.5", "-3", "1e-400", ""},
                                 {"-1", "99.9", "4.9e-324", "7"}}));
    ok &= writeSeed(
        expdat, "comma-separator.dat",
        handFile(3, {{"0", "0", "0", "0"}, {"1", "1,5", "2,5E+3", "0"}, {"2", "0", "0", "0"}}));
    std::string noNul = handFile(2, {{"0", "0", "0", "0"}, {"1", "0", "0", "0"}});
    for (std::size_t i = 0; i < 64; ++i) {
        noNul[lxe::expdat::recordOffset(1) + 68 + i] = i == 0 ? '1' : '0'; // 1E+63, no NUL
    }
    ok &= writeSeed(expdat, "column-without-nul.dat", noNul);
    ok &= writeSeed(expdat, "count-0.dat",
                    handFile(1, {{"0", "0", "0", "0"}}).replace(0, 1, 1, '\0'));
    ok &= writeSeed(expdat, "count-252.dat",
                    std::string(1, '\xfc') + saved(growing, 250, 1.0).substr(1));
    ok &= writeSeed(expdat, "truncated.dat", saved(growing, 250, 1.0).substr(0, 1000));
    ok &= writeSeed(expdat, "short-header.dat", std::string("\x03\x00\x00", 3));
    ok &= writeSeed(
        expdat, "not-a-number.dat",
        handFile(3, {{"0", "0", "0", "0"}, {"1", "abc", "0", "0"}, {"2", "0", "0", "0"}}));
    // Found by fuzz_numbertext: the largest double was written as a text that
    // read as no number, so this file loaded but its Save did not.
    ok &= writeSeed(expdat, "regression-largest-double.dat",
                    handFile(3, {{"0", "0", "0", "0"},
                                 {"1", "1.7976931348623157e308", "-1.7976931348623157E+308", "0"},
                                 {"2", "0", "0", "0"}}));
    ok &= writeSeed(
        expdat, "levelcode-40000.dat",
        handFile(3, {{"0", "0", "0", "0"}, {"40000", "5", "5", "0"}, {"2", "0", "0", "0"}}));

    // config.cfg
    const fs::path config = root / "config";
    ok &= writeSeed(config, "example.cfg",
                    "; settings of the level editor\r\nLangue = EN\r\n"
                    "server path = D:\\GameServer   ; root folder of the server\r\n\r\n"
                    "colour = blue\r\nserver path=E:\\Test\\\r\n");
    ok &= writeSeed(config, "quoted-comma.cfg",
                    "\"server path = C:\\a,b\"\r\nlangue = fr, langue=en\r\n");
    ok &= writeSeed(config, "tab-in-key.cfg", "server path\t= x\r\n langue = EN ; remark\r\n");
    ok &= writeSeed(config, "comments-only.cfg", "; only\r\n   ; indented\r\n\r\n");
    ok &=
        writeSeed(config, "no-equals.cfg", "server path\r\nlangue\r\n=\r\nserver path = a, b\r\n");
    ok &= writeSeed(config, "empty.cfg", "");
    ok &= writeSeed(config, "line-ends.cfg", "langue=en\rserver path=/srv\nlangue = Fr\r\n,\r\n");
    ok &=
        writeSeed(config, "equals-in-value.cfg",
                  "server path = a=b;c\r\nSERVER PATH = \r\nLangue=\"en\"\r\n\"unclosed, x=1\r\n");

    // Number texts: the first byte picks the separator ('.' even, ',' odd).
    const fs::path numbers = root / "numbertext";
    const std::vector<std::pair<const char*, std::string>> numberSeeds{
        {"whole", withSelector(0, "1500")},
        {"comma-exponent", withSelector(1, "1,5E+15")},
        {"blanks-negative", withSelector(0, "  -3 ")},
        {"underflow", withSelector(0, "1e-400")},
        {"largest", withSelector(0, "1.7976931348623157e308")},
        {"overflow", withSelector(0, "1.8e308")},
        {"half", withSelector(0, "2.5")},
        {"leading-separator", withSelector(0, ".5")},
        {"trailing-separator", withSelector(0, "5.")},
        {"bare-exponent", withSelector(0, "1E")},
        {"double-minus", withSelector(0, "--1")},
        {"subnormal", withSelector(0, "4.9e-324")},
        {"zero-huge-exponent", withSelector(0, "0e999999")},
        {"comma-fraction", withSelector(1, "-0,0001")},
        {"fraction", withSelector(0, "99.9")},
        {"letters", withSelector(0, "abc")},
        {"empty", withSelector(0, "")},
        {"raw-1e15", rawDouble(1e15)},
        {"raw-nan", rawDouble(std::numeric_limits<double>::quiet_NaN())},
        {"raw-minus-infinity", rawDouble(-std::numeric_limits<double>::infinity())},
        {"raw-subnormal", rawDouble(std::numeric_limits<double>::denorm_min())},
        {"raw-just-below-1e15", rawDouble(999999999999999.9)},
    };
    for (const auto& [name, content] : numberSeeds) {
        ok &= writeSeed(numbers, name, content);
    }

    // The editor's boxes: Level Max, multiplying index and experience, one per line.
    const fs::path boxes = root / "editorboxes";
    const std::vector<std::pair<const char*, std::string>> boxSeeds{
        {"after-load", withSelector(0, "250\n1\n1500")},
        {"worked-example", withSelector(0, "2\n2\n99.9")},
        {"comma-fraction-zero-index", withSelector(1, "7,5\n0\n-3")},
        {"above-range", withSelector(0, "300\n30\n")},
        {"not-numbers", withSelector(0, "1.5\nabc\n1e308")},
        {"level-max-1", withSelector(0, "1\n\n")},
        {"tiny-index", withSelector(0, "50\n1e-300\n5")},
        {"negatives", withSelector(0, "-5\n-1\n 7 ")},
        {"fractions", withSelector(0, "249.5\n29\n2.5")},
    };
    for (const auto& [name, content] : boxSeeds) {
        ok &= writeSeed(boxes, name, content);
    }

    if (!ok) {
        std::fprintf(stderr, "could not write every seed under %s\n", root.c_str());
        return 1;
    }
    return 0;
}
