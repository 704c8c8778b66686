#include "fuzzchecks.h"

#include "configreader.h"
#include "expdatlayout.h"
#include "leveleditor.h"
#include "messagetext.h"
#include "numbertext.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <locale.h>
#include <string_view>
#include <vector>

namespace lxe::fuzz {

namespace {

std::string_view asText(Input input) {
    return {reinterpret_cast<const char*>(input.data()), input.size()};
}

char separatorOf(std::uint8_t selector) {
    return selector % 2 == 0 ? '.' : ',';
}

// A text for a finding: printable ASCII as is, every other byte as \xNN, cut short.
std::string shown(std::string_view text) {
    constexpr std::size_t kShown = 80;
    return hexEscaped(text, kShown);
}

std::string shown(double value) {
    std::array<char, 32> buffer{};
    std::snprintf(buffer.data(), buffer.size(), "%.17g", value);
    return buffer.data();
}

std::string shown(std::optional<double> value) {
    return value ? shown(*value) : std::string("no number");
}

bool sameBits(double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

// Close enough for a number that went through a 15-significant-digit text.
bool closeTo(double actual, double expected) {
    return std::fabs(actual - expected) <= 1e-14 * std::fabs(expected);
}

// An error is shown to the operator: it must say something.
Finding checkMessage(const Error& error, std::string_view where) {
    if (error.message.empty()) {
        return std::string(where) + ": an error without a message";
    }
    return std::nullopt;
}

// Messages about a file's bytes quote them escaped: printable ASCII only.
Finding checkPrintableMessage(const Error& error, std::string_view where) {
    if (auto finding = checkMessage(error, where)) {
        return finding;
    }
    for (char c : error.message) {
        const auto byte = static_cast<unsigned char>(c);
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
    if (body[pos] == '-') {
        ++pos;
    }
    std::size_t mantissaDigits = skipDigits();
    if (pos < body.size() && body[pos] == decimalSeparator) {
        body[pos++] = '.';
        mantissaDigits += skipDigits();
    }
    if (mantissaDigits == 0) {
        return std::nullopt;
    }
    if (pos < body.size() && (body[pos] == 'E' || body[pos] == 'e')) {
        ++pos;
        if (pos < body.size() && (body[pos] == '+' || body[pos] == '-')) {
            ++pos;
        }
        if (skipDigits() == 0) {
            return std::nullopt;
        }
    }
    if (pos != body.size()) {
        return std::nullopt;
    }
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t{});
    errno = 0;
    char* end = nullptr;
    const double value = strtod_l(body.c_str(), &end, cLocale);
    if (errno == ERANGE && std::isinf(value)) {
        return std::nullopt; // beyond a double
    }
    return value; // an underflow is zero or a subnormal, as strtod rounds it
}

// formatNumber's text reads back as (nearly) the same number and is stable.
Finding checkFormatted(double value, char decimalSeparator) {
    const std::string text = formatNumber(value, decimalSeparator);
    const std::string where = "formatNumber(" + shown(value) + ") = " + shown(text);
    const auto back = parseNumber(text, decimalSeparator);
    if (!std::isfinite(value)) {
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
    const bool plainRange = magnitude == 0.0 || (magnitude >= 1e-15 && magnitude < 1e15);
    if ((text.find('E') == std::string::npos) != plainRange) {
        return where + ": plain decimal form is for magnitudes from 10^-15 up to 10^15, "
                       "exponent form for the others";
    }
    if (const std::string again = formatNumber(*back, decimalSeparator); again != text) {
        return where + ": reads back and writes as " + shown(again);
    }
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
    return saved == std::floor(saved) && closeTo(saved, std::floor(original));
}

Finding checkLoaded(std::span<const char> bytes, const expdat::LoadedTable& loaded,
                    char decimalSeparator) {
    using namespace expdat;
    const int levelMax = loaded.levelMax;
    const LevelTable& table = loaded.table;
    const int countByte = static_cast<unsigned char>(bytes[0]);
    if (levelMax != countByte - 1 || levelMax < kMinLevelMax || levelMax > kMaxLevelMax ||
        bytes.size() < fileSize(levelMax)) {
        return "decoded Level Max " + std::to_string(levelMax) + " from first byte " +
               std::to_string(countByte) + " in " + std::to_string(bytes.size()) + " bytes";
    }
    const LevelRecord& belowFinal = table[static_cast<std::size_t>(levelMax - 1)];
    for (int i = 0; i <= kLastRecordIndex; ++i) {
        const LevelRecord& record = table[static_cast<std::size_t>(i)];
        const std::string where = "record " + std::to_string(i) + ": ";
        if (!std::isfinite(record.Xp) || !std::isfinite(record.Xp2) || record.Xp3 != 0.0) {
            return where + "experience not finite, or Xp3 not 0";
        }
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
    static const LevelTable table = [] {
        LevelTable t{};
        for (int i = 1; i <= kLastRecordIndex; ++i) {
            auto& record = t[static_cast<std::size_t>(i)];
            record.Level = static_cast<std::int16_t>(i);
            record.LevelCode = static_cast<std::int16_t>(i);
            record.Xp = 37.5 * i * i - 1000.0;
            record.Xp2 = record.Xp;
        }
        t[7].Xp = 1e300; // divided by a small index, beyond a double
        t[8].Xp = -0.5;
        return t;
    }();
    return table;
}

bool sameTable(const LevelTable& a, const LevelTable& b) {
    return std::equal(
        a.begin(), a.end(), b.begin(), [](const LevelRecord& x, const LevelRecord& y) {
            return x.Level == y.Level && x.LevelCode == y.LevelCode && sameBits(x.Xp, y.Xp) &&
                   sameBits(x.Xp2, y.Xp2) && sameBits(x.Xp3, y.Xp3);
        });
}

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

} // namespace

Finding checkExpDat(Input input) {
    const std::span<const char> bytes(reinterpret_cast<const char*>(input.data()), input.size());
    // A file reads the same whichever locale the reader has.
    const auto withDot = expdat::decodeFile(bytes, '.');
    const auto withComma = expdat::decodeFile(bytes, ',');
    if (withDot.ok() != withComma.ok() ||
        (withDot.ok() && (withDot.value().levelMax != withComma.value().levelMax ||
                          !sameTable(withDot.value().table, withComma.value().table)))) {
        return "a file reads differently with '.' and with ',' as the reader's separator";
    }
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
    if (result.actions.size() + result.warnings.size() > items.size()) {
        return "more actions and warnings than items";
    }
    for (const config::Action& action : result.actions) {
        if (const auto* set = std::get_if<config::SetServerPath>(&action);
            set && (set->path.empty() || set->path.back() != '\\')) {
            return "server path " + shown(set->path) + " does not end in a backslash";
        }
    }
    if (std::any_of(result.warnings.begin(), result.warnings.end(),
                    [](const config::Warning& warning) {
                        return warning.message.empty() || warning.line < 1;
                    })) {
        return "an empty warning";
    }
    if (text.find('=') == std::string_view::npos && !result.actions.empty()) {
        return "an action from a text without \"=\"";
    }

    // Every line end written as LF (CR LF and a lone CR included) reads the same.
    std::string lineFeeds;
    lineFeeds.reserve(text.size());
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
    const config::ReadResult fromLineFeeds = config::readConfig(lineFeeds);
    if (fromLineFeeds.actions != result.actions || fromLineFeeds.warnings != result.warnings) {
        return "the same lines with LF line ends read differently";
    }
    return std::nullopt;
}

Finding checkNumberText(Input input) {
    if (input.empty()) {
        return std::nullopt;
    }
    const char separator = separatorOf(input[0]);
    const std::string_view text = asText(input.subspan(1));
    const auto parsed = parseNumber(text, separator);
    const auto expected = referenceNumber(text, separator);
    if (parsed.has_value() != expected.has_value() || (parsed && !sameBits(*parsed, *expected))) {
        return "parseNumber(" + shown(text) + ", '" + separator + "') gives " + shown(parsed) +
               ", strtod " + shown(expected);
    }
    if (parsed) {
        if (auto finding = checkFormatted(*parsed, separator)) {
            return finding;
        }
    }
    if (input.size() >= 9) {
        std::array<std::uint8_t, 8> raw{};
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
    const auto boxes = splitLines(asText(input.subspan(1)), 3);
    const std::string_view levelMaxText = boxes[0];
    const std::string_view multiplierText = boxes[1];
    const std::string_view experienceText = boxes[2];
    const LevelTable& table = editorTable();
    const auto levelMax = parseNumber(levelMaxText, separator);

    const auto lines = editor::levelListLines(table, levelMaxText, multiplierText, separator);
    if (!lines) {
        if (auto finding = checkMessage(lines.error(), "levelListLines")) {
            return finding;
        }
    } else {
        if (!levelMax || std::floor(*levelMax) > kMaxLevelMax) {
            return "a list from Level Max " + shown(levelMaxText);
        }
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
            const std::string_view ending = last ? "\t ( Level Final )" : " )";
            if (!line.starts_with("level ") || !line.ends_with(ending)) {
                return "list line " + std::to_string(i) + " is " + shown(line);
            }
        }
    }

    const std::array<std::int16_t, 5> buttons{0, 1, 2, 3,
                                              static_cast<std::int16_t>(input.size() * 2521)};
    for (const std::int16_t button : buttons) {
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
        const double before = *parseNumber(boxText, separator);
        const bool up = button == 1 || button == 2;
        const double limit = button == 1 ? kMaxLevelMax : (button == 2 ? 30.0 : 1.0);
        const auto after = parseNumber(*step.value().newText, separator);
        if (button < 0 || button > 3 || (up ? before >= limit : before <= limit) || !after ||
            !closeTo(*after, before + (up ? 1.0 : -1.0))) {
            return "spin button " + std::to_string(button) + " turns " + shown(boxText) + " into " +
                   shown(*step.value().newText);
        }
    }

    const auto bytes = editor::saveBytes(table, levelMaxText, multiplierText, separator);
    if (!bytes) {
        if (auto finding = checkMessage(bytes.error(), "saveBytes")) {
            return finding;
        }
    } else {
        const auto loaded = expdat::decodeFile(bytes.value(), separator);
        if (!loaded || !levelMax || loaded.value().levelMax != *levelMax) {
            return "Save bytes from Level Max " + shown(levelMaxText) + " and index " +
                   shown(multiplierText) + " do not load back with that Level Max";
        }
    }

    LevelTable edited = table;
    const int selectedItem = static_cast<int>(input.size() % 260) - 10;
    const auto stored = editor::storeExperience(edited, selectedItem, experienceText, separator);
    const auto experience = parseNumber(experienceText, separator);
    if (!stored) {
        if (auto finding = checkMessage(stored.error(), "storeExperience")) {
            return finding;
        }
        if (!sameTable(edited, table)) {
            return "a refused store changed the table";
        }
    } else {
        const auto& record = edited[static_cast<std::size_t>(selectedItem + 1)];
        if (!experience || !sameBits(record.Xp, *experience) ||
            !sameBits(record.Xp2, *experience)) {
            return "storing " + shown(experienceText) + " gave Xp " + shown(record.Xp);
        }
    }
    return std::nullopt;
}

} // namespace lxe::fuzz
