/*
 * Holds the property checks that the fuzz targets run on raw input bytes; each returns an empty
 * Finding when every property held, or a text naming the first one that broke. A check cuts its
 * input into the parts it needs: a leading selector byte often picks the decimal separator, a CSV
 * delimiter or a command, and the rest becomes text, lines or command-line words. Each check
 * drives the program's own readers and writers and compares what they give with a separate route,
 * a round trip, or a rule about error messages. Tables shared between calls are built once in
 * function-local statics and are only read afterwards.
 */
#include "fuzzchecks.h"

#include "commandline.h"
#include "configreader.h"
#include "curveshape.h"
#include "expdatlayout.h"
#include "fileaccess.h"
#include "levelcsv.h"
#include "leveleditor.h"
#include "messagetext.h"
#include "numbertext.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <locale.h>
#include <string_view>
#include <vector>

namespace lxe::fuzz {

namespace {

// Views the input bytes as characters without copying, so the view lives only as long as the input
// it borrows from.
std::string_view asText(Input input) {
    return {reinterpret_cast<const char*>(input.data()), input.size()};
}

// The selector's parity picks the separator: 4 gives '.', 7 gives ','. Both parities can be
// reached, so each check runs under both conventions.
char separatorOf(std::uint8_t selector) {
    return selector % 2 == 0 ? '.' : ',';
}

// A text for a finding: printable ASCII as is, every other byte as \xNN, cut short.
std::string shown(std::string_view text) {
    // Texts longer than this are cut by hexEscaped, so a finding stays one short line.
    constexpr std::size_t kShown = 80;
    return hexEscaped(text, kShown);
}

std::string shown(double value) {
    std::array<char, 32> buffer{};
    // Seventeen significant digits are enough to tell any two doubles apart, so a finding shows
    // the exact value that failed.
    std::snprintf(buffer.data(), buffer.size(), "%.17g", value);
    return buffer.data();
}

std::string shown(std::optional<double> value) {
    return value ? shown(*value) : std::string("no number");
}

// Compares representations rather than values: 0.0 and -0.0 differ here, and a NaN equals a NaN
// with the same bits, which == would not allow.
bool sameBits(double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

// Close enough for a number that went through a 15-significant-digit text.
bool closeTo(double actual, double expected) {
    // The tolerance is relative to the expected value: for 1e6 a difference up to 1e-8 passes, and
    // an expected 0 demands exactly 0.
    return std::fabs(actual - expected) <= 1e-14 * std::fabs(expected);
}

// An error is shown to the operator: it must say something.
Finding checkMessage(const Error& error, std::string_view where) {
    if (error.message.empty()) {
        // The caller's location leads the finding, so the report says which call gave the empty
        // error.
        return std::string(where) + ": an error without a message";
    }
    return std::nullopt;
}

// Messages about a file's bytes quote them escaped: printable ASCII only,
// but for the ellipsis that marks where a long value was cut (the message's
// own, never a byte of the file).
Finding checkPrintableMessage(const Error& error, std::string_view where) {
    if (auto finding = checkMessage(error, where)) {
        return finding;
    }
    // The ellipsis is U+2026, three UTF-8 bytes each above 0x7E; swapping it for three dots lets
    // the byte scan below accept the message's own cut marks.
    constexpr std::string_view kEllipsis = "\u2026";
    std::string message = error.message;
    // The search resumes where the replacement was made; three dots cannot hold another ellipsis,
    // so the loop only moves forward and ends.
    for (std::size_t at = message.find(kEllipsis); at != std::string::npos;
         at = message.find(kEllipsis, at)) {
        message.replace(at, kEllipsis.size(), "...");
    }
    for (char c : message) {
        const auto byte = static_cast<unsigned char>(c);
        // Control bytes below 0x20, DEL and every byte from 0x80 up count as raw; the finding
        // quotes the original message, escaped.
        if (byte < 0x20 || byte > 0x7e) {
            return std::string(where) + ": the message holds raw byte " + std::to_string(byte) +
                   ": " + shown(error.message);
        }
    }
    return std::nullopt;
}

// The number texts the program reads, by a separate route: the grammar checked
// by hand, the value from the C library's strtod in the "C" locale (Qt sets the
// user's locale, which would change strtod's decimal point).
std::optional<double> referenceNumber(std::string_view text, char decimalSeparator) {
    // Only spaces are trimmed, at both ends; a tab or any other blank stays in the body and fails
    // the grammar. An empty or all-space text is no number.
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) {
        return std::nullopt;
    }
    std::string body(text.substr(first, text.find_last_not_of(' ') - first + 1));
    std::size_t pos = 0;
    const auto skipDigits = [&] {
        const std::size_t start = pos;
        while (pos < body.size() && body[pos] >= '0' && body[pos] <= '9') {
            ++pos;
        }
        return pos - start;
    };
    // The body is not empty here, so its first byte can be read. Only a minus may lead; a leading
    // plus is left unconsumed and fails the end check.
    if (body[pos] == '-') {
        ++pos;
    }
    std::size_t mantissaDigits = skipDigits();
    // The separator becomes '.', the point strtod reads in the "C" locale. Example: "-1,5e3" read
    // with ',' becomes "-1.5e3" and gives -1500.
    if (pos < body.size() && body[pos] == decimalSeparator) {
        body[pos++] = '.';
        mantissaDigits += skipDigits();
    }
    // At least one digit must stand before or after the separator: "5.", ".5" and "5" pass, a lone
    // "." or "-" does not.
    if (mantissaDigits == 0) {
        return std::nullopt;
    }
    if (pos < body.size() && (body[pos] == 'E' || body[pos] == 'e')) {
        ++pos;
        if (pos < body.size() && (body[pos] == '+' || body[pos] == '-')) {
            ++pos;
        }
        // An exponent needs a digit after its optional sign: "2e" and "2e+" are no numbers.
        if (skipDigits() == 0) {
            return std::nullopt;
        }
    }
    // Anything left after the grammar, such as a second separator or a letter, makes the whole
    // text no number.
    if (pos != body.size()) {
        return std::nullopt;
    }
    // The locale object is made on the first call and kept for every later one.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t{});
    errno = 0;
    char* end = nullptr;
    const double value = strtod_l(body.c_str(), &end, cLocale);
    // An overflow sets ERANGE with an infinite result, so "1e400" gives no number; ERANGE with a
    // finite result is an underflow, and that value is kept.
    if (errno == ERANGE && std::isinf(value)) {
        return std::nullopt; // beyond a double
    }
    return value; // an underflow is zero or a subnormal, as strtod rounds it
}

// formatNumber's text reads back as (nearly) the same number and is stable.
Finding checkFormatted(double value, char decimalSeparator) {
    // Properties are checked in order and the first broken one is returned; where names the value
    // and its text in every finding.
    const std::string text = formatNumber(value, decimalSeparator);
    const std::string where = "formatNumber(" + shown(value) + ") = " + shown(text);
    const auto back = parseNumber(text, decimalSeparator);
    if (!std::isfinite(value)) {
        // A NaN, +inf or -inf must be written as these words, and those words must not read back
        // as a number.
        const char* expected = std::isnan(value) ? "NaN" : (value < 0 ? "-Infinity" : "Infinity");
        if (text != expected || back) {
            return where + ": a value that is not finite must give " + expected +
                   ", which reads as no number";
        }
        return std::nullopt;
    }
    // The longest text is a negative plain decimal just above 10^-15: a minus,
    // "0.", 14 zeros and 15 significant digits.
    constexpr std::size_t kLongestText = 32;
    if (text.empty() || text.size() > kLongestText || text.front() == ' ' || text.front() == '+') {
        return where + ": empty, too long, or starts with a blank or a plus sign";
    }
    // With '.' as separator any ',' in the text is a finding, and the reverse, so no grouping mark
    // or stray separator gets into the output.
    const char otherSeparator = decimalSeparator == '.' ? ',' : '.';
    if (text.find(otherSeparator) != std::string::npos) {
        return where + ": holds the other decimal separator";
    }
    if (!back) {
        return where + ": does not read back as a number";
    }
    if (!closeTo(*back, value)) {
        return where + ": reads back as " + shown(*back);
    }
    const double magnitude = std::fabs(*back);
    // At the boundaries, 1e15 must be written with an E while 999999999999999 and 1e-15 stay
    // plain; zero is always plain.
    const bool plainRange = magnitude == 0.0 || (magnitude >= 1e-15 && magnitude < 1e15);
    if ((text.find('E') == std::string::npos) != plainRange) {
        return where + ": plain decimal form is for magnitudes from 10^-15 up to 10^15, "
                       "exponent form for the others";
    }
    // Writing the read-back value again must give the identical text, so repeated load and save
    // cycles do not drift.
    if (const std::string again = formatNumber(*back, decimalSeparator); again != text) {
        return where + ": reads back and writes as " + shown(again);
    }
    // Within ±32767 roundToInt16 must give an integer at most 0.5 away (2.5 may give 2 or 3);
    // beyond ±32768.5 it must give nothing.
    const auto rounded = roundToInt16(value);
    if (std::fabs(value) <= 32767.0 && (!rounded || std::fabs(*rounded - value) > 0.5)) {
        return "roundToInt16(" + shown(value) + ") is not the nearest 16-bit integer";
    }
    if (std::fabs(value) > 32768.5 && rounded) {
        return "roundToInt16(" + shown(value) + ") gives a number outside -32768..32767";
    }
    return std::nullopt;
}

// What Save writes for an experience value at index 1: a whole number,
// written with at most 15 significant digits.
bool isSavedExperience(double saved, double original) {
    // Example: an original of 1234.9 must come back as 1234, and -0.5 as -1, because the original
    // is floored before the comparison within closeTo's tolerance.
    return saved == std::floor(saved) && closeTo(saved, std::floor(original));
}

Finding checkLoaded(std::span<const char> bytes, const expdat::LoadedTable& loaded,
                    char decimalSeparator) {
    using namespace expdat;
    const int levelMax = loaded.levelMax;
    const LevelTable& table = loaded.table;
    // The first byte is the level count: a byte of 51 must give Level Max 50, inside
    // kMinLevelMax..kMaxLevelMax, with at least fileSize(levelMax) bytes present. This is only
    // called after decodeFile accepted the bytes.
    const int countByte = static_cast<unsigned char>(bytes[0]);
    if (levelMax != countByte - 1 || levelMax < kMinLevelMax || levelMax > kMaxLevelMax ||
        bytes.size() < fileSize(levelMax)) {
        return "decoded Level Max " + std::to_string(levelMax) + " from first byte " +
               std::to_string(countByte) + " in " + std::to_string(bytes.size()) + " bytes";
    }
    // The record just below the final level is the one the fill pass copies into every record from
    // levelMax on.
    const LevelRecord& belowFinal = table[static_cast<std::size_t>(levelMax - 1)];
    // Every record, index 0 included, must have finite Xp and Xp2 and an Xp3 of exactly 0.
    for (int i = 0; i <= kLastRecordIndex; ++i) {
        const LevelRecord& record = table[static_cast<std::size_t>(i)];
        const std::string where = "record " + std::to_string(i) + ": ";
        if (!std::isfinite(record.Xp) || !std::isfinite(record.Xp2) || record.Xp3 != 0.0) {
            return where + "experience not finite, or Xp3 not 0";
        }
        // Records read from the file take Level from the first byte of their index field at
        // recordOffset(i); the others must hold their own index as Level and LevelCode, and the Xp
        // of record levelMax - 1 in both Xp and Xp2.
        if (i < levelMax) {
            const auto indexByte = static_cast<unsigned char>(bytes[recordOffset(i)]);
            if (record.Level != indexByte) {
                return where + "Level is not the index field's first byte";
            }
        } else if (record.Level != i || record.LevelCode != i ||
                   !sameBits(record.Xp, belowFinal.Xp) || !sameBits(record.Xp2, belowFinal.Xp)) {
            return where + "the fill pass did not give it its index and the Xp below the final";
        }
    }

    // Any table that loads can be saved with index 1, loads back as saved, and
    // saving that again gives the same bytes.
    const auto saved = encodeFile(table, levelMax, 1.0, decimalSeparator);
    if (!saved) {
        return "a loaded table cannot be saved: " + saved.error().message;
    }
    if (saved.value().size() != fileSize(levelMax)) {
        return "the saved file is " + std::to_string(saved.value().size()) + " bytes long";
    }
    const auto reloaded = decodeFile(saved.value(), decimalSeparator);
    if (!reloaded) {
        return "a saved file does not load: " + reloaded.error().message;
    }
    if (reloaded.value().levelMax != levelMax) {
        return "a saved file loads with another Level Max";
    }
    // Records 1 to levelMax - 1 are compared: the LevelCode is kept, Xp comes back as a whole
    // number, and Xp2 is bit-equal to Xp after the reload.
    for (int i = 1; i < levelMax; ++i) {
        const LevelRecord& before = table[static_cast<std::size_t>(i)];
        const LevelRecord& after = reloaded.value().table[static_cast<std::size_t>(i)];
        if (after.LevelCode != before.LevelCode || !isSavedExperience(after.Xp, before.Xp) ||
            !sameBits(after.Xp, after.Xp2)) {
            return "record " + std::to_string(i) + ": saved and loaded back as LevelCode " +
                   std::to_string(after.LevelCode) + ", Xp " + shown(after.Xp) + " from " +
                   std::to_string(before.LevelCode) + ", " + shown(before.Xp);
        }
    }
    // Saving the reloaded table must give the first save byte for byte, so a second load and save
    // leaves the file unchanged.
    const auto resaved = encodeFile(reloaded.value().table, levelMax, 1.0, decimalSeparator);
    if (!resaved || resaved.value() != saved.value()) {
        return "saving the table loaded back from a save changes the file";
    }

    // Every multiplying index the spin buttons reach keeps every quotient finite.
    const double multiplier =
        kMinMultiplier + static_cast<unsigned char>(bytes.back()) % kMaxMultiplier;
    const auto divided = encodeFile(table, levelMax, multiplier, decimalSeparator);
    if (!divided) {
        return "a loaded table cannot be saved with index " + shown(multiplier) + ": " +
               divided.error().message;
    }
    if (const auto back = decodeFile(divided.value(), decimalSeparator); !back) {
        return "a file saved with index " + shown(multiplier) +
               " does not load: " + back.error().message;
    }
    return std::nullopt;
}

// The table the editor target types over: 250 levels with whole, fractional,
// negative and huge experience values.
const LevelTable& editorTable() {
    // Built on the first call; every call returns this same table, which the editor check copies
    // before it changes anything.
    static const LevelTable table = [] {
        LevelTable t{};
        for (int i = 1; i <= kLastRecordIndex; ++i) {
            auto& record = t[static_cast<std::size_t>(i)];
            record.Level = static_cast<std::int16_t>(i);
            record.LevelCode = static_cast<std::int16_t>(i);
            // Example values: level 1 holds 37.5 - 1000 = -962.5, level 10 holds 2750, level 250
            // holds 2342750. Record 0 stays all zero.
            record.Xp = 37.5 * i * i - 1000.0;
            record.Xp2 = record.Xp;
        }
        t[7].Xp = 1e300; // divided by a small index, beyond a double
        // A negative fraction beside the huge value above gives the editor both a sign and a
        // fraction to carry.
        t[8].Xp = -0.5;
        return t;
    }();
    return table;
}

bool sameTable(const LevelTable& a, const LevelTable& b) {
    // Records are compared field by field and the doubles by their bits, so -0.0 and 0.0 or two
    // NaNs with different bits make the tables differ.
    return std::equal(
        a.begin(), a.end(), b.begin(), [](const LevelRecord& x, const LevelRecord& y) {
            return x.Level == y.Level && x.LevelCode == y.LevelCode && sameBits(x.Xp, y.Xp) &&
                   sameBits(x.Xp2, y.Xp2) && sameBits(x.Xp3, y.Xp3);
        });
}

// Cuts at no more than count - 1 line feeds and pads with empty views: "a\nb" with count 3 gives
// "a", "b", ""; "a\nb\nc\nd" gives "a", "b", "c\nd", the last part keeping its line feeds.
std::vector<std::string_view> splitLines(std::string_view text, std::size_t count) {
    std::vector<std::string_view> parts;
    while (parts.size() + 1 < count) {
        const auto end = text.find('\n');
        if (end == std::string_view::npos) {
            break;
        }
        parts.push_back(text.substr(0, end));
        text.remove_prefix(end + 1);
    }
    parts.push_back(text);
    parts.resize(count);
    return parts;
}

// The text with every line end (CR LF, a lone CR) written as LF.
std::string withLineFeeds(std::string_view text) {
    std::string lineFeeds;
    lineFeeds.reserve(text.size());
    // Example: "a\r\nb\rc" becomes "a\nb\nc"; the LF after a CR is skipped, so CR LF makes one
    // line end.
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            lineFeeds += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
        } else {
            lineFeeds += text[i];
        }
    }
    return lineFeeds;
}

// Well-formed UTF-8, checked here by hand rather than with the command line's
// own reader: no stray continuation byte, no overlong form, no surrogate and
// nothing above U+10FFFF.
bool isUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        std::size_t length = 0;
        char32_t lowest = 0;
        // 0xC0 and 0xC1 are no lead bytes because they could only begin overlong two-byte forms;
        // 0xF5 and above would go past U+10FFFF.
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            lowest = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            lowest = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            lowest = 0x10000;
        } else {
            return false;
        }
        // A sequence cut short by the end of the text is malformed.
        if (text.size() - i < length) {
            return false;
        }
        // The lead keeps only its payload bits, 0x1F for two bytes, 0x0F for three and 0x07 for
        // four, and each continuation byte adds six more.
        char32_t code = lead & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) {
                return false;
            }
            code = (code << 6) | (next & 0x3F);
        }
        // Example: E0 80 80 decodes to 0, below 0x800, so this overlong form is refused; ED A0 80
        // decodes to U+D800, a surrogate.
        if (code < lowest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            return false;
        }
        i += length;
    }
    return true;
}

bool containsIgnoringCase(std::string_view text, std::string_view word) {
    // Only ASCII letters fold, so "FINAL", "Final" and "final" all match while other bytes compare
    // as they are.
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    return std::search(text.begin(), text.end(), word.begin(), word.end(),
                       [&](char a, char b) { return lower(a) == lower(b); }) != text.end();
}

// --- CSV import ----------------------------------------------------------------

// A refusal says why in a few lines: a long value is cut, never quoted whole.
constexpr std::size_t kLongestCsvMessage = 1024;
// One MiB: the length grownRun stretches a chosen CSV text to, and the longest input csvGrowsToMiB
// accepts.
constexpr std::size_t kGrownCsvBytes = std::size_t(1) << 20;

// The lines an import numbers: LF, CR LF and a lone CR each end one.
int lineCount(std::string_view text) {
    // Example: "a\r\nb" becomes "a\nb", one line feed plus an unterminated last line, so 2; "a\n"
    // counts 1 and an empty text 0.
    const std::string lineFeeds = withLineFeeds(text);
    const auto ends = std::count(lineFeeds.begin(), lineFeeds.end(), '\n');
    return static_cast<int>(ends) + (lineFeeds.empty() || lineFeeds.back() == '\n' ? 0 : 1);
}

std::string delimiterShown(std::optional<char> delimiter) {
    // The delimiter goes through the escaping helper, so a tab or other control byte shows
    // escaped.
    return delimiter ? "delimiter " + shown(std::string_view(&*delimiter, 1))
                     : std::string("no delimiter");
}

// What one read of a CSV text must give: a whole table whose last level is
// the final one, or a short UTF-8 message that names the line it is about.
Finding checkCsvOutcome(std::string_view text, std::optional<char> delimiter,
                        const Result<expdat::LoadedTable>& parsed) {
    // where holds the text's size as well as its escaped start, because shown cuts a long text.
    const std::string where = "parseLevelCsv with " + delimiterShown(delimiter) + " of " +
                              std::to_string(text.size()) + " bytes " + shown(text);
    if (!parsed) {
        const Error& error = parsed.error();
        if (auto finding = checkMessage(error, where)) {
            return finding;
        }
        if (error.message.size() > kLongestCsvMessage) {
            return where + ": a message of " + std::to_string(error.message.size()) +
                   " bytes: " + shown(error.message);
        }
        if (!isUtf8(error.message)) {
            return where + ": the message is not UTF-8: " + shown(error.message);
        }
        // A line of -1 means the error names no line; any other number must lie in
        // 1..lineCount(text) and the message must begin "line N: " with that same number.
        if (error.line != -1 &&
            (error.line < 1 || error.line > lineCount(text) ||
             !error.message.starts_with("line " + std::to_string(error.line) + ": "))) {
            return where + ": line " + std::to_string(error.line) + " of " +
                   std::to_string(lineCount(text)) + " and the message " + shown(error.message);
        }
        return std::nullopt;
    }
    const expdat::LoadedTable& loaded = parsed.value();
    const int levelMax = loaded.levelMax;
    // A read that succeeds needs a line per level, so Level Max can never be more than the text's
    // line count.
    if (levelMax < 1 || levelMax > kMaxLevelMax || levelMax > lineCount(text)) {
        return where + ": Level Max " + std::to_string(levelMax);
    }
    // Quotes may stand anywhere in a field: FIN"AL" reads as FINAL.
    std::string unquoted(text);
    std::erase(unquoted, '"');
    // A success with no "final" anywhere in the text means a table was accepted without its final
    // row.
    if (!containsIgnoringCase(unquoted, "final")) {
        return where + ": a table without a row marked final";
    }
    // The final level's record must carry zero experience in both Xp and Xp2.
    const LevelRecord& last = loaded.table[static_cast<std::size_t>(levelMax)];
    if (last.Xp != 0.0 || last.Xp2 != 0.0) {
        return where + ": the final level " + std::to_string(levelMax) + " holds experience " +
               shown(last.Xp);
    }
    // Levels up to Level Max must be their own number with finite, bit-equal Xp and Xp2 and an Xp3
    // of 0; every record above must stay all zero. Record 0 is not checked.
    for (int i = 1; i <= kLastRecordIndex; ++i) {
        const LevelRecord& record = loaded.table[static_cast<std::size_t>(i)];
        const bool read = i <= levelMax;
        if (read ? (record.Level != i || !std::isfinite(record.Xp) ||
                    !sameBits(record.Xp, record.Xp2) || record.Xp3 != 0.0)
                 : (record.Level != 0 || record.LevelCode != 0 || record.Xp != 0.0 ||
                    record.Xp2 != 0.0)) {
            return where + ": record " + std::to_string(i) + " is Level " +
                   std::to_string(record.Level) + ", Xp " + shown(record.Xp) + ", Xp2 " +
                   shown(record.Xp2);
        }
    }

    // The table written out as export writes it reads back as it is, within
    // the 15 digits a number is written with.
    std::string written = "level,LevelCode,experience\n";
    // Each level gets a row of its number, its LevelCode and its Xp as formatNumber writes it with
    // '.'; the last level's row says final instead of a number.
    for (int i = 1; i <= levelMax; ++i) {
        const LevelRecord& record = loaded.table[static_cast<std::size_t>(i)];
        written += std::to_string(i) + ',' + std::to_string(record.LevelCode) + ',' +
                   (i == levelMax ? std::string("final") : formatNumber(record.Xp, '.')) + '\n';
    }
    const auto again = levelcsv::parseLevelCsv(written);
    if (!again) {
        return where + ": written out again, it is refused: " + again.error().message;
    }
    if (again.value().levelMax != levelMax) {
        return where + ": written out again, it reads with Level Max " +
               std::to_string(again.value().levelMax);
    }
    // Only levels below the final one are compared, within closeTo's tolerance, since the final
    // row carries no number to compare.
    for (int i = 1; i < levelMax; ++i) {
        const LevelRecord& before = loaded.table[static_cast<std::size_t>(i)];
        const LevelRecord& after = again.value().table[static_cast<std::size_t>(i)];
        if (after.LevelCode != before.LevelCode || !closeTo(after.Xp, before.Xp)) {
            return where + ": level " + std::to_string(i) + " written out and read again is " +
                   std::to_string(after.LevelCode) + ", " + shown(after.Xp) + ", not " +
                   std::to_string(before.LevelCode) + ", " + shown(before.Xp);
        }
    }
    return std::nullopt;
}

// The text with its longest run of one byte (the first of the longest) grown
// until the text is `size` bytes long.
std::string grownRun(std::string_view text, std::size_t size) {
    // The scan walks runs of equal bytes; on a tie the earlier run wins, because only a strictly
    // longer run replaces it.
    std::size_t longest = 0;
    std::size_t longestLength = 0;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = at + 1;
        while (end < text.size() && text[end] == text[at]) {
            ++end;
        }
        if (end - at > longestLength) {
            longest = at;
            longestLength = end - at;
        }
        at = end;
    }
    // Example: "ab,,,c" grown to 10 bytes: the run ",,," at 2 becomes 10 - 6 + 3 = 7 commas,
    // giving "ab" plus seven commas plus "c". The text must not be empty and not longer than size.
    std::string grown(text.substr(0, longest));
    grown.append(size - text.size() + longestLength, text[longest]);
    grown += text.substr(longest + longestLength);
    return grown;
}

bool sameOutcome(const Result<expdat::LoadedTable>& a, const Result<expdat::LoadedTable>& b) {
    // Two refusals match only with the same message and line; two successes only with the same
    // Level Max and bit-equal tables.
    if (a.ok() != b.ok()) {
        return false;
    }
    if (!a.ok()) {
        return a.error().message == b.error().message && a.error().line == b.error().line;
    }
    return a.value().levelMax == b.value().levelMax && sameTable(a.value().table, b.value().table);
}

// --- formulas ------------------------------------------------------------------

// The table the formulas are evaluated over: Level Max 12, with experience
// that is 0, negative, fractional and huge at some levels.
const expdat::LoadedTable& formulaTable() {
    // Built once on the first call. Level 12 is the final one, so the formula checks use levels 1
    // to 11.
    static const expdat::LoadedTable table = [] {
        expdat::LoadedTable t;
        t.levelMax = 12;
        for (int i = 1; i <= t.levelMax; ++i) {
            auto& record = t.table[static_cast<std::size_t>(i)];
            record.Level = static_cast<std::int16_t>(i);
            record.LevelCode = static_cast<std::int16_t>(i);
            // Base values are 100·i², e.g. level 4 holds 1600; levels 3, 5, 7, 9 and 12 are then
            // overwritten.
            record.Xp = 100.0 * i * i;
        }
        t.table[3].Xp = 0.0;
        t.table[5].Xp = 1e300;
        t.table[7].Xp = -2.5;
        t.table[9].Xp = 12.75;
        t.table[12].Xp = 0.0;
        // Xp2 is copied after the overrides so it matches Xp in every record, including those past
        // 12, which stay zero.
        for (auto& record : t.table) {
            record.Xp2 = record.Xp;
        }
        return t;
    }();
    return table;
}

// An "=" with no "<", ">", "!" or "=" before it and no "=" after it: an
// assignment whichever way the formula is read.
bool assignsPlainly(std::string_view formula) {
    // Example: "L=2" assigns; "L==2", "L<=2" and "L!=2" do not; in "L<==2" neither "=" counts
    // here, since each has '<' or '=' just before it.
    for (std::size_t at = 0; at < formula.size(); ++at) {
        if (formula[at] != '=') {
            continue;
        }
        const char before = at > 0 ? formula[at - 1] : ' ';
        const char after = at + 1 < formula.size() ? formula[at + 1] : ' ';
        if (std::string_view("<>!=").find(before) == std::string_view::npos && after != '=') {
            return true;
        }
    }
    return false;
}

// An "=" left over when the formula is read from the left in the comparisons
// ==, <=, >= and != (as muParser reads "<==": "<=", then a lone "=").
bool assignsByTokens(std::string_view formula) {
    // After a comparison's first byte the "=" that follows is skipped, so "L<==2" reads "<=" then
    // a lone "=" and counts as assigning, while "L==2" does not.
    for (std::size_t at = 0; at < formula.size(); ++at) {
        if (at + 1 < formula.size() && formula[at + 1] == '=' &&
            std::string_view("=<>!").find(formula[at]) != std::string_view::npos) {
            ++at;
        } else if (formula[at] == '=') {
            return true;
        }
    }
    return false;
}

// --- options -------------------------------------------------------------------

// Whether a value an option took came from the words: a whole word, what
// follows the first "=" of "--name=value", or the rest of a word of short
// options after the letter that takes it ("-oFILE", "-nqoFILE").
bool fromWords(const std::string& value, std::span<const std::string> words) {
    // Example: "-nqoFILE" holds "FILE" since it starts with '-', is at least two bytes longer than
    // the value and ends with it; "--out=FILE" holds it after its first '='.
    return std::any_of(words.begin(), words.end(), [&](const std::string& word) {
        if (word == value) {
            return true;
        }
        if (word.starts_with("--")) {
            const auto equals = word.find('=');
            return equals != std::string::npos &&
                   word.compare(equals + 1, std::string::npos, value) == 0;
        }
        return word.starts_with('-') && word.size() >= value.size() + 2 && word.ends_with(value);
    });
}

const cli::OptionRule* ruleNamed(std::span<const cli::OptionRule> rules, std::string_view name) {
    const auto rule = std::find_if(rules.begin(), rules.end(),
                                   [&](const cli::OptionRule& own) { return own.name == name; });
    // nullptr when the command has no option of that name.
    return rule == rules.end() ? nullptr : &*rule;
}

// --- version names -------------------------------------------------------------

constexpr std::string_view kLargestSerial = "18446744073709551615";

// The digits without their leading zeros, when the text is decimal digits
// only and names a serial from 1 to the largest 64-bit number.
std::optional<std::string_view> serialDigits(std::string_view text) {
    // An empty text, or any byte other than an ASCII digit, names no serial.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) {
        return std::nullopt;
    }
    const auto first = text.find_first_not_of('0');
    if (first == std::string_view::npos) {
        return std::nullopt; // zero
    }
    const std::string_view digits = text.substr(first);
    // Digit strings of equal length compare like the numbers they write, so a 20-digit text above
    // kLargestSerial is refused, and so is any text of 21 digits or more.
    if (digits.size() > kLargestSerial.size() ||
        (digits.size() == kLargestSerial.size() && digits > kLargestSerial)) {
        return std::nullopt;
    }
    return digits;
}

} // namespace

Finding checkExpDat(Input input) {
    const std::span<const char> bytes(reinterpret_cast<const char*>(input.data()), input.size());
    // A file reads the same whichever locale the reader has.
    const auto withDot = expdat::decodeFile(bytes, '.');
    const auto withComma = expdat::decodeFile(bytes, ',');
    // Either both separators refuse the file, or both load the same Level Max and bit-equal
    // tables.
    if (withDot.ok() != withComma.ok() ||
        (withDot.ok() && (withDot.value().levelMax != withComma.value().levelMax ||
                          !sameTable(withDot.value().table, withComma.value().table)))) {
        return "a file reads differently with '.' and with ',' as the reader's separator";
    }
    // Then each separator's result gets its own checks: a refusal needs a printable message, a
    // load the full round trip of checkLoaded.
    for (const char separator : {'.', ','}) {
        const auto loaded = expdat::decodeFile(bytes, separator);
        if (!loaded) {
            if (auto finding = checkPrintableMessage(loaded.error(), "decodeFile")) {
                return finding;
            }
            continue;
        }
        if (auto finding = checkLoaded(bytes, loaded.value(), separator)) {
            return std::string("separator '") + separator + "': " + *finding;
        }
    }
    return std::nullopt;
}

Finding checkConfig(Input input) {
    const std::string_view text = asText(input);
    const config::ReadResult result = config::readConfig(text);
    const std::vector<std::string> items = config::splitItems(text);
    // Together, actions and warnings may not outnumber the items splitItems finds in the same
    // text.
    if (result.actions.size() + result.warnings.size() > items.size()) {
        return "more actions and warnings than items";
    }
    for (const config::Action& action : result.actions) {
        // A server path that is set must not be empty and must end with a backslash.
        if (const auto* set = std::get_if<config::SetServerPath>(&action);
            set && (set->path.empty() || set->path.back() != '\\')) {
            return "server path " + shown(set->path) + " does not end in a backslash";
        }
    }
    if (std::any_of(result.warnings.begin(), result.warnings.end(),
                    [](const config::Warning& warning) {
                        // Every warning needs a message, and its line number starts at 1.
                        return warning.message.empty() || warning.line < 1;
                    })) {
        return "an empty warning";
    }
    // With no "=" anywhere, the reader may warn but must set nothing.
    if (text.find('=') == std::string_view::npos && !result.actions.empty()) {
        return "an action from a text without \"=\"";
    }

    // Every line end written as LF (CR LF and a lone CR included) reads the same.
    const config::ReadResult fromLineFeeds = config::readConfig(withLineFeeds(text));
    // The text with every line end rewritten as LF must give equal actions and equal warnings.
    if (fromLineFeeds.actions != result.actions || fromLineFeeds.warnings != result.warnings) {
        return "the same lines with LF line ends read differently";
    }
    return std::nullopt;
}

Finding checkNumberText(Input input) {
    // An empty input has no selector byte, so it checks nothing.
    if (input.empty()) {
        return std::nullopt;
    }
    const char separator = separatorOf(input[0]);
    const std::string_view text = asText(input.subspan(1));
    const auto parsed = parseNumber(text, separator);
    const auto expected = referenceNumber(text, separator);
    // parseNumber must agree with referenceNumber on whether the text is a number and, when it is,
    // on the value's exact bits.
    if (parsed.has_value() != expected.has_value() || (parsed && !sameBits(*parsed, *expected))) {
        return "parseNumber(" + shown(text) + ", '" + separator + "') gives " + shown(parsed) +
               ", strtod " + shown(expected);
    }
    if (parsed) {
        if (auto finding = checkFormatted(*parsed, separator)) {
            return finding;
        }
    }
    // With at least nine bytes, the eight after the selector are also read as a double's raw bits,
    // which reaches NaNs, infinities and subnormals directly.
    if (input.size() >= 9) {
        std::array<std::uint8_t, 8> raw{};
        // The bytes go into an array first, so bit_cast has a source of exactly eight bytes; they
        // are taken in the machine's own byte order.
        std::copy_n(input.begin() + 1, raw.size(), raw.begin());
        if (auto finding = checkFormatted(std::bit_cast<double>(raw), separator)) {
            return finding;
        }
    }
    return std::nullopt;
}

Finding checkEditorBoxes(Input input) {
    if (input.empty()) {
        return std::nullopt;
    }
    const char separator = separatorOf(input[0]);
    // After the selector the input is three boxes, one per line: Level Max, the multiplying index,
    // then the experience to store; missing lines give empty boxes.
    const auto boxes = splitLines(asText(input.subspan(1)), 3);
    const std::string_view levelMaxText = boxes[0];
    const std::string_view multiplierText = boxes[1];
    const std::string_view experienceText = boxes[2];
    const LevelTable& table = editorTable();
    const auto levelMax = parseNumber(levelMaxText, separator);

    // levelListLines may refuse; a refusal needs a message, and a list is then checked against the
    // Level Max typed.
    const auto lines = editor::levelListLines(table, levelMaxText, multiplierText, separator);
    if (!lines) {
        if (auto finding = checkMessage(lines.error(), "levelListLines")) {
            return finding;
        }
    } else {
        // A list is only allowed for a Level Max that reads as a number whose whole part is at
        // most kMaxLevelMax.
        if (!levelMax || std::floor(*levelMax) > kMaxLevelMax) {
            return "a list from Level Max " + shown(levelMaxText);
        }
        // Values below 2 give a single line, others their whole part: "7,9" read with ',' gives 7
        // lines, "0.5" gives 1.
        const auto expectedCount =
            static_cast<std::size_t>(*levelMax < 2.0 ? 1.0 : std::floor(*levelMax));
        const auto& all = lines.value();
        if (all.size() != expectedCount) {
            return "Level Max " + shown(levelMaxText) + " gives " + std::to_string(all.size()) +
                   " lines, not " + std::to_string(expectedCount);
        }
        for (std::size_t i = 0; i < all.size(); ++i) {
            const bool last = i + 1 == all.size();
            const std::string_view line = all[i];
            // Every line starts with "level "; the last ends with a tab and "( Level Final )", the
            // others with " )".
            const std::string_view ending = last ? "\t ( Level Final )" : " )";
            if (!line.starts_with("level ") || !line.ends_with(ending)) {
                return "list line " + std::to_string(i) + " is " + shown(line);
            }
        }
    }

    // Buttons 0 to 3 plus one 16-bit value from the input size, which may fall outside 0..3; such
    // a button must give an error or no new text.
    const std::array<std::int16_t, 5> buttons{0, 1, 2, 3,
                                              static_cast<std::int16_t>(input.size() * 2521)};
    for (const std::int16_t button : buttons) {
        // Buttons 0 and 1 step the Level Max box, 2 and 3 the index box.
        const std::string_view boxText = button < 2 ? levelMaxText : multiplierText;
        const auto step = editor::spinStep(button, boxText, separator);
        if (!step) {
            if (auto finding = checkMessage(step.error(), "spinStep")) {
                return finding;
            }
            continue;
        }
        if (!step.value().newText) {
            continue;
        }
        // A new text implies the box read as a number, so the dereference gives the value before
        // the step.
        const double before = *parseNumber(boxText, separator);
        // Buttons 1 and 2 raise, 0 and 3 lower. Examples: Level Max 40 with button 1 gives 41;
        // index 45 with button 3 gives 30; index 0.5 with button 2 gives 1.
        const bool up = button == 1 || button == 2;
        const double lowest = 1.0;
        const double highest = button < 2 ? kMaxLevelMax : 30.0;
        // A step towards the range from beyond it lands on the nearest bound.
        const double expected = up ? (before < lowest ? lowest : before + 1.0)
                                   : (before > highest ? highest : before - 1.0);
        const auto after = parseNumber(*step.value().newText, separator);
        // A step must not come from a button outside 0..3, nor raise a value already at or above
        // its top, nor lower one at or below 1.
        if (button < 0 || button > 3 || (up ? before >= highest : before <= lowest) || !after ||
            !closeTo(*after, expected)) {
            return "spin button " + std::to_string(button) + " turns " + shown(boxText) + " into " +
                   shown(*step.value().newText);
        }
    }

    // saveBytes may refuse; when it gives bytes, they must be a file that loads.
    const auto bytes = editor::saveBytes(table, levelMaxText, multiplierText, separator);
    if (!bytes) {
        if (auto finding = checkMessage(bytes.error(), "saveBytes")) {
            return finding;
        }
    } else {
        const auto loaded = expdat::decodeFile(bytes.value(), separator);
        // The decoded Level Max, a whole number, is compared with the typed value, so a save of
        // "7,9" with ',' counts as a finding: a save may only succeed when the box holds a whole
        // number.
        if (!loaded || !levelMax || loaded.value().levelMax != *levelMax) {
            return "Save bytes from Level Max " + shown(levelMaxText) + " and index " +
                   shown(multiplierText) + " do not load back with that Level Max";
        }
    }

    // The store works on a copy, so the shared table stays as built for the next input.
    LevelTable edited = table;
    // size % 260 - 10 ranges over -10..249, negative items included; item k writes record k + 1,
    // so an input of 15 bytes selects item 5 and record 6.
    const int selectedItem = static_cast<int>(input.size() % 260) - 10;
    const auto stored = editor::storeExperience(edited, selectedItem, experienceText, separator);
    const auto experience = parseNumber(experienceText, separator);
    if (!stored) {
        if (auto finding = checkMessage(stored.error(), "storeExperience")) {
            return finding;
        }
        // A refused store must leave every record unchanged, bit for bit.
        if (!sameTable(edited, table)) {
            return "a refused store changed the table";
        }
    } else {
        const auto& record = edited[static_cast<std::size_t>(selectedItem + 1)];
        // A stored value must be the typed number exactly, in both Xp and Xp2.
        if (!experience || !sameBits(record.Xp, *experience) ||
            !sameBits(record.Xp2, *experience)) {
            return "storing " + shown(experienceText) + " gave Xp " + shown(record.Xp);
        }
    }
    return std::nullopt;
}

// The instrumented reader takes most of a second over 1 MiB, and a grown text
// often reaches a new count of some loop, so the fuzzer keeps it: were every
// 0xFF text grown, the fuzzer would soon spend its time on their mutations,
// and a later run on loading them. The hash is FNV-1a.
bool csvGrowsToMiB(Input input) {
    // Only inputs of at least two bytes, no longer than 1 MiB and starting with 0xFF qualify; of
    // those, only the ones whose hash is a multiple of 128 are grown.
    if (input.size() < 2 || input[0] != 0xFF || input.size() > kGrownCsvBytes) {
        return false;
    }
    std::uint64_t hash = 0xcbf29ce484222325u;
    for (const std::uint8_t byte : input.subspan(1)) {
        // Each byte after the selector is folded in: XOR, then multiply, wrapping modulo 2^64.
        hash = (hash ^ byte) * 0x100000001b3u;
    }
    return hash % 128 == 0;
}

Finding checkLevelCsv(Input input) {
    if (input.empty()) {
        return std::nullopt;
    }
    constexpr std::array<std::optional<char>, 6> kDelimiters{std::nullopt, ',', ';',
                                                             '\t',         '|', ':'};
    const std::uint8_t selector = input[0];
    // The selector modulo 6 picks a delimiter: 0 gives none, 7 gives ',', 9 gives a tab.
    const std::optional<char> chosen = kDelimiters[selector % kDelimiters.size()];
    const std::string_view text = asText(input.subspan(1));
    const std::string lineFeeds = withLineFeeds(text);
    // A parse with no delimiter always runs; the chosen delimiter runs too when there is one, so a
    // selector of 0 checks only the first.
    std::vector<std::optional<char>> delimiters{std::nullopt};
    if (chosen) {
        delimiters.push_back(chosen);
    }
    for (const std::optional<char> delimiter : delimiters) {
        const auto parsed = levelcsv::parseLevelCsv(text, delimiter);
        if (auto finding = checkCsvOutcome(text, delimiter, parsed)) {
            return finding;
        }
        // Lines read alike whichever line ends they have.
        if (!sameOutcome(parsed, levelcsv::parseLevelCsv(lineFeeds, delimiter))) {
            return "parseLevelCsv with " + delimiterShown(delimiter) + " of " + shown(text) +
                   " reads differently with LF line ends";
        }
    }

    // However long a value or a line, the message stays short.
    if (csvGrowsToMiB(input)) {
        // grownRun needs a text that is not empty, which csvGrowsToMiB's two-byte minimum gives.
        const std::string grown = grownRun(text, kGrownCsvBytes);
        if (auto finding = checkCsvOutcome(grown, std::nullopt,
                                           levelcsv::parseLevelCsv(grown, std::nullopt))) {
            return "grown to 1 MiB: " + *finding;
        }
    }
    return std::nullopt;
}

Finding checkCurveFormula(Input input) {
    // A formula is a word of the command line, which ends at a NUL byte.
    std::string_view formula = asText(input);
    // Bytes from the first NUL on are dropped; with no NUL the whole input is the formula.
    formula = formula.substr(0, formula.find('\0'));
    const bool blank = formula.find_first_not_of(" \t") == std::string_view::npos;
    const bool tooLong = formula.size() > curve::kMaxFormulaBytes;
    const expdat::LoadedTable& table = formulaTable();
    // The span leaves out the final level 12, so the formula covers levels 1 to 11.
    const curve::LevelSpan span{1, table.levelMax - 1};
    const auto checked = curve::checkFormula(formula);
    // Both run on every input, so their refusals can be compared with each other.
    const auto values = curve::formulaValues(table, formula, span);
    const std::string where = "the formula " + shown(formula);

    if (!checked) {
        if (auto finding = checkMessage(checked.error(), "checkFormula")) {
            return finding;
        }
        // A formula checkFormula refuses must also be refused by formulaValues, with the same
        // message.
        if (values || values.error().message != checked.error().message) {
            return where + " is refused by checkFormula, but not so by formulaValues";
        }
    } else if (!values) {
        // A formula that parses fails only for a value, at a level of the span.
        const Error& error = values.error();
        if (auto finding = checkMessage(error, "formulaValues")) {
            return finding;
        }
        // The failing level must lie in the span, and the message must begin "level N: " with that
        // level.
        if (error.record < span.first || error.record > span.last ||
            !error.message.starts_with("level " + std::to_string(error.record) + ": ")) {
            return where + " is refused for level " + std::to_string(error.record) + ": " +
                   shown(error.message);
        }
    } else {
        const curve::LevelValues& all = values.value();
        // There must be one value per level of the span, 11 here, each carrying its level in order
        // and a finite, non-negative experience.
        if (all.size() != static_cast<std::size_t>(span.last - span.first + 1)) {
            return where + " gives " + std::to_string(all.size()) + " values";
        }
        for (std::size_t i = 0; i < all.size(); ++i) {
            if (all[i].level != span.first + static_cast<int>(i) ||
                !std::isfinite(all[i].experience) || all[i].experience < 0.0) {
                return where + " gives " + shown(all[i].experience) + " at level " +
                       std::to_string(all[i].level);
            }
        }
    }

    // Refused before muParser reads it: a formula too long for its C
    // interface, and one that would assign to L, old or LevelMax.
    if (!blank && tooLong &&
        (checked || checked.error().message.find("bytes long") == std::string::npos)) {
        // Reached when a formula that is not blank and is longer than kMaxFormulaBytes is taken,
        // or is refused for some reason other than its length.
        return where + " of " + std::to_string(formula.size()) +
               " bytes is not refused as too long";
    }
    // A plain assignment within the length limit must be refused with a message holding "assigns
    // with"; the check after this one only demands some refusal.
    if (!blank && !tooLong && assignsPlainly(formula) &&
        (checked || checked.error().message.find("assigns with") == std::string::npos)) {
        return where + " is not refused as one that assigns";
    }
    // Any "=" left over after reading the comparisons from the left must make checkFormula refuse,
    // whatever its message.
    if (assignsByTokens(formula) && checked) {
        return where + " holds an \"=\" that does not compare, and is taken";
    }
    if (!blank && !tooLong) {
        // The formula is repeated until it is longer than kMaxFormulaBytes; a formula that is not
        // blank is not empty, so the loop ends.
        std::string longer;
        while (longer.size() <= curve::kMaxFormulaBytes) {
            longer += formula;
        }
        const auto refused = curve::checkFormula(longer);
        if (refused || refused.error().message.find("bytes long") == std::string::npos) {
            return where + " repeated to " + std::to_string(longer.size()) +
                   " bytes is not refused as too long";
        }
    }
    return std::nullopt;
}

Finding checkOptions(Input input) {
    if (input.empty()) {
        return std::nullopt;
    }
    const auto& table = cli::commands();
    // The first byte picks a command by modulo; the rest splits at each NUL into words, with an
    // empty word where two NULs meet or where a NUL stands first or last.
    const cli::Command& command = table[input[0] % table.size()];
    const std::vector<cli::OptionRule> rules = cli::optionsOf(command);
    std::vector<std::string> words;
    if (input.size() > 1) {
        std::string_view rest = asText(input.subspan(1));
        for (;;) {
            const auto end = rest.find('\0');
            words.emplace_back(rest.substr(0, end));
            if (end == std::string_view::npos) {
                break;
            }
            rest.remove_prefix(end + 1);
        }
    }
    std::string where = std::string(command.name);
    for (const std::string& word : words) {
        where += ' ' + shown(word);
    }
    // A lone "-" does not count as an option; any other word starting with '-' does, "--"
    // included.
    const bool anyOption = std::any_of(words.begin(), words.end(), [](const std::string& word) {
        return word.starts_with('-') && word != "-";
    });

    const auto parsed = cli::parseCommandLine(words, rules);
    if (!parsed) {
        if (auto finding = checkMessage(parsed.error(), where)) {
            return finding;
        }
        // Words with no option must always parse; only an option can make a command line fail.
        if (!anyOption) {
            return where + ": words without an option are refused: " + parsed.error().message;
        }
        return std::nullopt;
    }
    const cli::CommandLine& line = parsed.value();
    // arguments must be the words unchanged and in their order.
    if (line.arguments != words) {
        return where + ": the arguments are not the words as typed";
    }
    // The operands are words, in the order typed.
    auto next = words.begin();
    // Each operand is searched from just after the previous match, so operands must be whole words
    // in typed order, and a repeated operand must have been typed as often.
    for (const std::string& operand : line.operands) {
        next = std::find(next, words.end(), operand);
        if (next == words.end()) {
            return where + ": operand " + shown(operand) + " is no word, or out of order";
        }
        ++next;
    }
    // Without options every word must be an operand, and no flag, value, list or help request may
    // appear.
    if (!anyOption && (line.operands != words || !line.flags.empty() || !line.values.empty() ||
                       !line.lists.empty() || line.help)) {
        return where + ": words without an option are not all operands";
    }
    for (const std::string& flag : line.flags) {
        const cli::OptionRule* rule = ruleNamed(rules, flag);
        // A flag must name an option of this command that takes no value.
        if (rule == nullptr || rule->takesValue) {
            return where + ": " + shown(flag) + " taken as a flag of " + std::string(command.name);
        }
    }
    for (const auto& [name, value] : line.values) {
        const cli::OptionRule* rule = ruleNamed(rules, name);
        // A single value belongs to an option that takes a value and does not repeat; a list to
        // one that repeats and holds at least one value.
        if (rule == nullptr || !rule->takesValue || rule->repeats) {
            return where + ": " + shown(name) + " taken as an option with a value";
        }
        // Each value must be found in the words by fromWords, so the parser makes up no text.
        if (!fromWords(value, words)) {
            return where + ": " + name + " has the value " + shown(value) + ", made up";
        }
    }
    for (const auto& [name, list] : line.lists) {
        const cli::OptionRule* rule = ruleNamed(rules, name);
        if (rule == nullptr || !rule->repeats || list.empty()) {
            return where + ": " + shown(name) + " taken as an option that repeats";
        }
        for (const std::string& value : list) {
            if (!fromWords(value, words)) {
                return where + ": " + name + " has the value " + shown(value) + ", made up";
            }
        }
    }

    // --wait and --history as a saving command reads them.
    cli::CommandLine saving = line;
    // takeSaveOptions works on a copy, so the line checked above stays as parsed.
    const auto taken = cli::takeSaveOptions(saving);
    if (!taken) {
        if (auto finding = checkMessage(taken.error(), where)) {
            return finding;
        }
        // A refusal must begin with the option it is about, "--wait " or "--history ".
        if (!taken.error().message.starts_with("--wait ") &&
            !taken.error().message.starts_with("--history ")) {
            return where + ": a refused save option is not named: " + taken.error().message;
        }
    } else if (saving.lockWait < std::chrono::milliseconds(0) ||
               saving.lockWait > std::chrono::hours(1) ||
               saving.historyKeep > expdat::kMaxHistoryKeep) {
        // Reached when an accepted wait lies outside 0 ms to one hour, or more versions are kept
        // than kMaxHistoryKeep.
        return where + ": a wait of " + std::to_string(saving.lockWait.count()) + " ms and " +
               std::to_string(saving.historyKeep) + " versions kept";
    }
    return std::nullopt;
}

Finding checkVersionNames(Input input) {
    const std::string_view text = asText(input);

    // Only the names versionName writes, "000017.dat", name a version.
    const std::uint64_t serial = files::versionSerial(text);
    std::optional<std::string_view> named;
    if (text.ends_with(".dat")) {
        const std::string_view stem = text.substr(0, text.size() - 4);
        named = serialDigits(stem);
        // The stem must be exactly six digits, or longer with no leading zero: "000017.dat" names
        // 17, "0000017.dat" and "17.dat" name nothing, "1234567.dat" names 1234567.
        if (named && stem.size() != std::max<std::size_t>(6, named->size())) {
            named.reset(); // too few or too many leading zeros
        }
    }
    // A serial must be reported exactly for the names above, its digits must match the stem's, and
    // versionName of it must give back the same text.
    if ((serial != 0) != named.has_value() ||
        (serial != 0 && (std::to_string(serial) != *named || files::versionName(serial) != text))) {
        return "versionSerial(" + shown(text) + ") = " + std::to_string(serial);
    }

    // A version number as typed: decimal digits only, the value they say.
    const auto number = files::serialNumber(text);
    const auto digits = serialDigits(text);
    // serialNumber must accept exactly what serialDigits accepts, never give 0, and agree on the
    // value: "0042" is 42, "0" and "4x" are nothing.
    if (number.has_value() != digits.has_value() ||
        (number && (*number == 0 || std::to_string(*number) != *digits))) {
        return "serialNumber(" + shown(text) +
               ") = " + (number ? std::to_string(*number) : std::string("nothing"));
    }

    // Every serial's name reads back as it.
    std::array<std::uint8_t, 8> raw{};
    std::copy_n(input.begin(), std::min(input.size(), raw.size()), raw.begin());
    // The first eight bytes, zero-padded, are read little-endian with byte 0 lowest; shifting by
    // 32 and 48 also tries mid-sized and small serials.
    std::uint64_t n = 0;
    for (std::size_t i = raw.size(); i-- > 0;) {
        n = (n << 8) | raw[i];
    }
    for (const std::uint64_t value : {n, n >> 32, n >> 48}) {
        if (value == 0) {
            continue;
        }
        const std::string name = files::versionName(value);
        // Each nonzero serial must come back through versionName, versionSerial and serialNumber,
        // and its name must be its digits padded to at least six plus the four bytes of ".dat".
        if (files::versionSerial(name) != value ||
            files::serialNumber(std::to_string(value)) != value ||
            name.size() != std::max<std::size_t>(6, std::to_string(value).size()) + 4) {
            return "versionName(" + std::to_string(value) + ") = " + shown(name) +
                   " does not read back";
        }
    }
    return std::nullopt;
}

} // namespace lxe::fuzz
