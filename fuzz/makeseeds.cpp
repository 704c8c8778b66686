// Writes the seed corpus of the fuzz targets: lxe_fuzz_seeds <folder>
// makes <folder>/expdat, config, numbertext, editorboxes, levelcsv, formula,
// options and versionnames. The committed fuzz/corpus was made by it; rerun it
// after changing a seed here.

#include "expdatlayout.h"
#include "fuzzchecks.h"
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

// Creates the folder and its parents when they are missing and replaces any file of that name. The
// result is the stream's state after the write, so a failed open or write gives false, which the
// caller folds into `ok`.
bool writeSeed(const fs::path& folder, std::string_view name, std::string_view content) {
    fs::create_directories(folder);
    std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    return static_cast<bool>(out);
}

// Seeds are built as std::string so they can be cut with substr and patched by index.
std::string asString(const Bytes& bytes) {
    return {bytes.begin(), bytes.end()};
}

// A table as a load gives it, with experience growing by level.
LevelTable table(double (*experience)(int)) {
    // Record 0 stays value-initialized; records 1 to kLastRecordIndex get Level and LevelCode
    // equal to their index and Xp from `experience`, so `growing` gives record 3 an Xp of 125 × 9
    // = 1125.
    LevelTable t{};
    for (int i = 1; i <= lxe::kLastRecordIndex; ++i) {
        auto& record = t[static_cast<std::size_t>(i)];
        record.Level = static_cast<std::int16_t>(i);
        record.LevelCode = static_cast<std::int16_t>(i);
        record.Xp = experience(i);
    }
    return t;
}

// Saved with '.' as the separator; when encodeFile refuses, the seed is written as an empty file
// and main still reports success.
std::string saved(const LevelTable& t, int levelMax, double multiplier) {
    const auto bytes = lxe::expdat::encodeFile(t, levelMax, multiplier, '.');
    return bytes ? asString(bytes.value()) : std::string();
}

// A file laid out by hand: the count byte, then records of four columns
// (each text followed by NULs up to 64 bytes).
std::string handFile(std::uint8_t countByte, const std::vector<std::array<std::string, 4>>& rows) {
    using namespace lxe::expdat;
    // Rows are numbered from 0 with a 4-byte index, followed by four columns of kColumnSize bytes
    // each; encodeHeader is given one less than `countByte`.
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

// The checks read this first byte as a selector: its parity picks the number separator, and its
// value modulo 6 picks the CSV delimiter.
std::string withSelector(char selector, std::string_view text) {
    return std::string(1, selector) + std::string(text);
}

// A count of 0 or less gives an empty text.
std::string repeated(std::string_view text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) {
        out += text;
    }
    return out;
}

// A CSV seed whose longest run of one byte checkLevelCsv grows to make 1 MiB:
// a first byte of 0xFF, and CR LF line ends (blank lines, skipped) added
// until it is one of the texts that grow.
std::string grownSeed(std::string text) {
    const auto grows = [](const std::string& seed) {
        return lxe::fuzz::csvGrowsToMiB(
            lxe::fuzz::Input(reinterpret_cast<const std::uint8_t*>(seed.data()), seed.size()));
    };
    // Each CR LF pair adds a blank line, which the CSV reader skips, so the table read stays the
    // same while the text, and with it the hash that csvGrowsToMiB tests, changes until the input
    // is one that grows.
    std::string seed = withSelector(static_cast<char>(0xFF), text);
    while (!grows(seed)) {
        seed += "\r\n";
    }
    return seed;
}

// Selector 0 picks '.', and the 8 bytes of the double follow in the machine's byte order, making 9
// bytes in all so that checkNumberText also passes the value to formatNumber.
std::string rawDouble(double value) {
    const auto raw = std::bit_cast<std::array<char, 8>>(value);
    return std::string(1, '\0') + std::string(raw.begin(), raw.end());
}

} // namespace

int main(int argc, char** argv) {
    // Exits with 2 on a wrong argument count and with 1 when any seed could not be written; `ok
    // &=` lets every seed be tried even after a failure.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    const fs::path root = argv[1];
    bool ok = true;

    // Exp.dat: valid files of several Level Max, the worked example, and the
    // malformed shapes a load must refuse with a message.
    const fs::path expdat = root / "expdat";
    // Only records 1 and 2 are set, and the table is saved with Level Max 2 and multiplier 2.
    LevelTable worked{};
    worked[1].LevelCode = 1;
    worked[1].Xp = 1500;
    worked[2].LevelCode = 2;
    // Experience 125·L², so level 250 holds 7,812,500.
    const LevelTable growing = table([](int i) { return 125.0 * i * i; });
    // Every third level is negative (level 3 gives -22.5), and the others reach 1e13 × 250² =
    // 6.25e17, so saved texts need exponents.
    const LevelTable wide = table([](int i) { return i % 3 == 0 ? -7.5 * i : 1e13 * i * i; });
    ok &= writeSeed(expdat, "worked-example.dat", saved(worked, 2, 2.0));
    ok &= writeSeed(expdat, "levelmax-1.dat", saved(growing, 1, 1.0));
    ok &= writeSeed(expdat, "levelmax-2.dat", saved(growing, 2, 1.0));
    ok &= writeSeed(expdat, "levelmax-50.dat", saved(growing, 50, 1.0));
    ok &= writeSeed(expdat, "levelmax-250.dat", saved(growing, 250, 1.0));
    ok &= writeSeed(expdat, "levelmax-250-exponents.dat", saved(wide, 250, 3.0));
    // A valid 3-level file whose header fields are then overwritten with other values.
    std::string oddHeader = saved(growing, 3, 1.0);
    oddHeader[4] = 9; // FieldCount
    oddHeader[8] = 7; // RecordSize
    oddHeader[9] = 0;
    oddHeader[1] = 'x'; // the count's other bytes are never read
    ok &= writeSeed(expdat, "odd-header.dat", oddHeader);
    // Count byte 4 with records 0 to 3, whose texts have surrounding blanks, an exponent, an
    // underflow, a subnormal and a word that is not a number.
    ok &= writeSeed(expdat, "hand-columns.dat",
                    handFile(4, {{"0", "0", "0", "0"},
                                 {" 2.5 ", "250   ", "1.5E+15", "garbage"},
                                 {"3.5", "-3", "1e-400", ""},
                                 {"-1", "99.9", "4.9e-324", "7"}}));
    ok &= writeSeed(
        expdat, "comma-separator.dat",
        handFile(3, {{"0", "0", "0", "0"}, {"1", "1,5", "2,5E+3", "0"}, {"2", "0", "0", "0"}}));
    std::string noNul = handFile(2, {{"0", "0", "0", "0"}, {"1", "0", "0", "0"}});
    // Offset 68 skips the 4-byte index and the first 64-byte column, so the loop fills every byte
    // of record 1's second column: '1' followed by 63 '0's.
    for (std::size_t i = 0; i < 64; ++i) {
        noNul[lxe::expdat::recordOffset(1) + 68 + i] = i == 0 ? '1' : '0'; // 1E+63, no NUL
    }
    ok &= writeSeed(expdat, "column-without-nul.dat", noNul);
    // A one-record file whose count byte is then set to 0.
    ok &= writeSeed(expdat, "count-0.dat",
                    handFile(1, {{"0", "0", "0", "0"}}).replace(0, 1, 1, '\0'));
    // A full 250-level file whose first byte is replaced by 0xFC, the count 252 that its name
    // gives.
    ok &= writeSeed(expdat, "count-252.dat",
                    std::string(1, '\xfc') + saved(growing, 250, 1.0).substr(1));
    // Only the first 1000 bytes of a 250-level file are kept.
    ok &= writeSeed(expdat, "truncated.dat", saved(growing, 250, 1.0).substr(0, 1000));
    // Three bytes, fewer than a whole header.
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
    // A LevelCode text of 40000 in record 1.
    ok &= writeSeed(
        expdat, "levelcode-40000.dat",
        handFile(3, {{"0", "0", "0", "0"}, {"40000", "5", "5", "0"}, {"2", "0", "0", "0"}}));

    // config.cfg
    const fs::path config = root / "config";
    // CR LF lines with a comment line, a blank line, a comment after a value, an unknown key, and
    // two server paths, one with and one without a trailing backslash.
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
    // Lone CR, lone LF and CR LF line ends in one file, plus a line holding only a comma.
    ok &= writeSeed(config, "line-ends.cfg", "langue=en\rserver path=/srv\nlangue = Fr\r\n,\r\n");
    ok &=
        writeSeed(config, "equals-in-value.cfg",
                  "server path = a=b;c\r\nSERVER PATH = \r\nLangue=\"en\"\r\n\"unclosed, x=1\r\n");

    // Number texts: the first byte picks the separator ('.' even, ',' odd).
    const fs::path numbers = root / "numbertext";
    // Selector 0 gives '.' and 1 gives ','; the raw seeds carry a double instead of a text.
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
    // After the selector, three lines hold Level Max, the index and the experience; "1\n\n" leaves
    // the last two empty.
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

    // CSV files to import, from tst_expdatcsv. The first byte picks the
    // delimiter given besides none: 0 none, 1 ",", 2 ";", 3 a tab, 4 "|", 5 ":".
    const fs::path csv = root / "levelcsv";
    // Rows "L,L,10·L" (row 3 is "3,3,30") for 251 levels, the last marked final, one more than a
    // table holds.
    std::string tooManyLevels;
    for (int level = 1; level <= 251; ++level) {
        tooManyLevels += std::to_string(level) + ',' + std::to_string(level) + ',' +
                         (level == 251 ? std::string("final") : std::to_string(level * 10)) + '\n';
    }
    // Each byte is followed by NUL, as in UTF-16 LE without a mark; the first line has its NUL at
    // position 2. With FF FE in front, the reader refuses the text as UTF-16 before it looks at
    // any line.
    std::string utf16;
    for (const char c : std::string_view("1,1,5\n2,2,final\n")) {
        utf16 += c;
        utf16 += '\0';
    }
    const std::vector<std::pair<const char*, std::string>> csvSeeds{
        {"as-export-writes-it",
         withSelector(0, "level,LevelCode,experience\n1,1,1500\n2,7,-3\n3,3,final\n")},
        {"spreadsheet",
         withSelector(0,
                      "\xEF\xBB\xBF\"Level\",\"LevelCode\",\"experience\",\r\n"
                      "\"1\",\"-32768\",\" 12.5 \",\r\n,,,\r\n\"2\",\"32767\",\"FINAL\",\r\n\r\n")},
        {"levelmax-1", withSelector(0, "1,1,final\n")},
        {"exponents", withSelector(1, "1.0,1e1,1E+15\n2,2,final")},
        {"semicolons-decimal-commas",
         withSelector(0,
                      "level;LevelCode;experience\r\n1;1;1500,5\r\n2;-2;12,25\r\n3;3;final\r\n")},
        {"semicolon-delimiter-given", withSelector(2, "1;1;7,5\n2;2;final\n")},
        {"sep-line", withSelector(0, "sep=;\nlevel;code;xp\n1;1;10.5\n2;2;final\n")},
        {"tab-header", withSelector(3, "Level\tLevelCode\texperience\n1\t1\t3\n2\t2\tfinal\n")},
        {"pipe-delimiter-given", withSelector(4, "1|1|3\n2|2|Final\n")},
        {"cr-only", withSelector(0, "level,LevelCode,experience\r1,1,10\r2,2,x\r3,3,final\r")},
        {"utf8-header", withSelector(5, "level,LevelCode,exp\xC3\xA9rience\n1,1,4\n2,2,final\n")},
        {"utf16-without-mark", withSelector(0, utf16)},
        {"utf16-mark", withSelector(0, "\xFF\xFE" + utf16)},
        {"latin1", withSelector(0, "level;code;exp\n1;1;5 \xE9\n2;2;final\n")},
        {"semicolons-without-header", withSelector(0, "1;1;5\n2;2;final\n")},
        {"cut-after-levelcode", withSelector(0, "level,LevelCode,experience\n1,1,5\n2,2,\n")},
        {"cut-mid-line", withSelector(0, "1,1,5\n2,2,7\n3")},
        {"number-too-large", withSelector(0, "level;LevelCode;xp\n1;1;1,5e309\n2;2;final\n")},
        {"levelcode-range", withSelector(0, "1,32768,5\n2,2.5,final\n")},
        {"too-many-levels", withSelector(0, tooManyLevels)},
        // Found by fuzz_levelcsv in its own check: quotes inside a word.
        {"quoted-inside-final", withSelector(0, "1,1,5\n2,2,FIN\"AL\"\n")},
        {"long-utf8-value", withSelector(0, "1,1,x" + repeated("\xC3\xA9", 40) + "\n2,2,final\n")},
        {"long-value", grownSeed("1,1,77x\n2,2,final\n")},
        {"long-header", grownSeed("level,LevelCode,experience,,\n1,1,4\n2,2,final\n")},
        {"many-blank-lines", grownSeed("1,1,5\n\n\n2,2,final\n")},
    };
    for (const auto& [name, content] : csvSeeds) {
        ok &= writeSeed(csv, name, content);
    }

    // Formulas of `expdat curve --formula`, from tst_expdatcurve.
    const fs::path formulas = root / "formula";
    // "longest" is exactly 1000 bytes, while "one-byte-too-long" and "long-name" are 1001;
    // "after-nul" is 6 bytes of which the check reads only "L".
    const std::vector<std::pair<const char*, std::string>> formulaSeeds{
        {"power", "1000*L^2.2"},
        {"old", "old*1.5"},
        {"max", "max(old, 30*L^2)"},
        {"levelmax", "L*LevelMax"},
        {"constant", "7.9"},
        {"fraction", "L/3"},
        {"ternary", "L < 3 ? old : old*2"},
        {"comparisons", "L==2 || L>=5 ? 1 : L<=1 ? 2 : L!=3 ? 3 : 4"},
        {"longest", "L" + std::string(999, ' ')},
        {"one-byte-too-long", "L" + std::string(1000, ' ')},
        {"long-name", std::string(1001, 'a')},
        {"unknown-name", "1000*x"},
        {"unfinished", "L^"},
        {"blank", " "},
        {"assigns", "L=5 ? 100 : old"},
        {"assigns-levelmax", "LevelMax=1"},
        {"adds-to", "old+=1"},
        {"compares-then-assigns", "L<==2"},
        {"two-values", "L,2"},
        // Found by fuzz_formula in its own check: muParser reads up to a NUL
        // byte, which no word of a command line holds.
        {"after-nul", std::string("L\0<==2", 6)},
        {"not-a-number", "sqrt(3-L)"},
        {"negative", "300-100*L"},
        {"not-finite", "1/(L-1)"},
        {"old-and-level", "old + L/4"},
        {"logarithm", "ln(L-3)"},
    };
    for (const auto& [name, content] : formulaSeeds) {
        ok &= writeSeed(formulas, name, content);
    }

    // Command lines, from tst_commandline: the first byte picks the command
    // (2 scale, 3 set, 5 curve, 8 apply, 9 diff, 11 restore, 12 plot), the
    // words after it are separated by NUL bytes.
    const fs::path options = root / "options";
    // The command byte comes first, then the words joined by NUL with the last NUL removed, so
    // line(2, {"a", "b"}) gives "\x02a\0b" and no words gives one byte.
    const auto line = [](char command, std::initializer_list<std::string_view> words) {
        std::string text(1, command);
        for (const std::string_view word : words) {
            text += std::string(word) + '\0';
        }
        if (words.size() > 0) {
            text.pop_back();
        }
        return text;
    };
    const std::vector<std::pair<const char*, std::string>> optionSeeds{
        {"scale-index-apart", line(2, {"--index", "2", "F"})},
        {"scale-index-joined", line(2, {"--index=2", "F", "--wait=3600"})},
        {"apply-index-target", line(8, {"F", "--index-t", "1=2", "--levelmax", "3"})},
        {"apply-ambiguous", line(8, {"--ind", "2", "F"})},
        {"plot-short-options", line(12, {"-qo", "out.png", "F", "--label", "a", "--label=b"})},
        {"plot-joined-value", line(12, {"-o=out.png", "F", "--lab", "a", "--log"})},
        {"set-negative-values", line(3, {"F", "5=-3", "-5=3", "-.5", "-n", "--wait", "0"})},
        {"set-after-dashes", line(3, {"F", "--", "-nq", "--dry"})},
        {"set-bad-wait", line(3, {"F", "1=2", "--wait", "1.5", "--history", "10001"})},
        {"curve-formula", line(5, {"F", "--formula", "old*2", "--levels", "4-5", "-n", "--json"})},
        {"diff-help", line(9, {"-qh", "A", "B"})},
        {"restore-flag-with-value", line(11, {"F", "3", "--dry-run=1", "--he"})},
        {"show-unknown", line(0, {"-x", "F", "--wait", "1"})},
        {"no-words", line(1, {})},
    };
    for (const auto& [name, content] : optionSeeds) {
        ok &= writeSeed(options, name, content);
    }

    // Names in a history folder and version numbers typed after "@".
    const fs::path versions = root / "versionnames";
    // "largest" is 2^64 − 1 and "beyond-largest" one more; "raw-largest" is eight 0xFF bytes, the
    // largest serial.
    const std::vector<std::pair<const char*, std::string>> versionSeeds{
        {"version-1", "000001.dat"},
        {"version-17", "000017.dat"},
        {"short-name", "17.dat"},
        {"extra-zero", "0000017.dat"},
        {"version-0", "000000.dat"},
        {"seven-digits", "1234567.dat"},
        {"largest", "18446744073709551615.dat"},
        {"beyond-largest", "18446744073709551616.dat"},
        {"typed-number", "17"},
        {"typed-zeros", "000017"},
        {"typed-zero", "000000"},
        {"typed-negative", "-1"},
        {"typed-largest", "0018446744073709551615"},
        {"raw-largest", std::string(8, '\xff')},
    };
    for (const auto& [name, content] : versionSeeds) {
        ok &= writeSeed(versions, name, content);
    }

    if (!ok) {
        std::fprintf(stderr, "could not write every seed under %s\n", root.c_str());
        return 1;
    }
    return 0;
}
