/*
 * Turns an Error into its message: describe puts the stage's words, with the file filled in,
 * before reasonOf's words for the code, and reasonOf fills each {part} of those words through
 * partOf. An ErrorStyle holds the hooks partOf calls to show values, paths, files, texts, system
 * reasons and the not-a-number words, so the same filling serves whichever language the style
 * names. englishStyle gives the core's English hooks. finished and atStage store describe's
 * English text in Error::message, so the message follows the stage and file an Error was last
 * given.
 */
#include "expdatlayout.h"
#include "messagetext.h"
#include "result.h"

#include <cerrno>
#include <cstring>

namespace lxe {

namespace {

// The {part} of an error as `style` shows it.
std::string partOf(const Error& error, const ErrorStyle& style, std::string_view name);

// Fills kColumnPlace: {columnName} from kColumnNames by Error::column (kOtherColumn past the
// fourth), {byte} from Error::byteOffset, any other part such as {record} through partOf; record
// 3, column 1, byte 14 gives "record 3, second text column (experience) at byte 14: ".
std::string columnPlace(const Error& error, const ErrorStyle& style) {
    const auto column = static_cast<std::size_t>(error.column);
    return filledWords(
        wordsIn(kColumnPlace, style.language), [&](std::string_view name) -> std::string {
            if (name == "columnName") {
                return std::string(
                    wordsIn(column < kColumnNames.size() ? kColumnNames[column] : kOtherColumn,
                            style.language));
            }
            if (name == "byte") {
                return std::to_string(error.byteOffset);
            }
            return partOf(error, style, name);
        });
}

// kWslMount's {text} is filled with Error::text first; then an empty Error::file picks
// kDriveNotWsl, else kDriveNeither, whose {wsl} gets that text and any other part the file as
// style.file shows it.
std::string driveWhere(const Error& error, const ErrorStyle& style) {
    const std::string wsl = filledWords(wordsIn(kWslMount, style.language),
                                        [&](std::string_view) { return style.text(error.text); });
    return filledWords(
        wordsIn(error.file.empty() ? kDriveNotWsl : kDriveNeither, style.language),
        [&](std::string_view name) { return name == "wsl" ? wsl : style.text(error.file); });
}

// A CSV delimiter held as a one-byte text: "a tab" or in quotes.
std::string delimiterWords(std::string_view delimiter, Language language) {
    return delimiter == "\t" ? std::string(wordsIn(kTab, language)) : quoted(delimiter);
}

// Why a formula's value (as formatNumber writes it) is no experience.
std::string_view unfitWords(std::string_view value, Language language) {
    // Any value other than the three names counts as below 0 and gets "negative"; the indexes
    // follow kUnfitValues' order.
    const std::size_t which = value == "NaN"         ? 0
                              : value == "Infinity"  ? 1
                              : value == "-Infinity" ? 2
                                                     : 3;
    return wordsIn(kUnfitValues[which], language);
}

// The parts that are numbers of the error's own, or -1 when it has none.
long long numberPart(const Error& error, std::string_view name) {
    if (name == "record") {
        return error.record;
    }
    if (name == "line") {
        return error.line;
    }
    if (name == "levelMax") {
        return error.levelMax;
    }
    if (name == "otherLevel") {
        return error.otherLevel;
    }
    if (name == "count") {
        return error.count;
    }
    if (name == "position") {
        return error.position;
    }
    if (name == "need") {
        // {need} is expdat::fileSize of one less than the record count held in Error::record.
        return static_cast<long long>(expdat::fileSize(error.record - 1));
    }
    // partOf calls this only for the names it lists, so every other name reaching here is
    // "maxBytes".
    return static_cast<long long>(expdat::kMaxFileBytes); // maxBytes
}

// Handles each name in errorwords_check::kParts; the numbers go out in decimal, the texts through
// the style's hooks.
std::string partOf(const Error& error, const ErrorStyle& style, std::string_view name) {
    const Language language = style.language;
    if (name == "text" || name == "owner" || name == "folderOwner") {
        return style.text(name == "text"    ? error.text
                          : name == "owner" ? error.owner
                                            : error.folderOwner);
    }
    if (name == "value" || name == "otherValue") {
        return style.value(name == "value" ? error.value : error.otherValue);
    }
    if (name == "path") {
        return style.path(error.value);
    }
    if (name == "file") {
        return style.file(error.file);
    }
    if (name == "record" || name == "line" || name == "levelMax" || name == "otherLevel" ||
        name == "count" || name == "position" || name == "need" || name == "maxBytes") {
        return std::to_string(numberPart(error, name));
    }
    if (name == "column") {
        return columnPlace(error, style);
    }
    if (name == "systemReason") {
        return style.systemReason(error.systemError);
    }
    if (name == "reason") {
        // Empty without a system error, so "cannot lock its folder{reason}; ..." reads "cannot
        // lock its folder; ..."; with one it is kReasonColon then the reason.
        return error.systemError != 0 ? std::string(wordsIn(kReasonColon, language)) +
                                            style.systemReason(error.systemError)
                                      : std::string();
    }
    if (name == "notNumber") {
        return style.notNumber(error);
    }
    if (name == "busy") {
        if (error.systemError == EBUSY) {
            return std::string(wordsIn(kMountedAlone, language));
        }
        return {};
    }
    if (name == "server") {
        return "\"" + style.value(error.value) + "\"";
    }
    if (name == "drive") {
        // The first two characters of the drive path held as the value: "D:\srv" gives "D:".
        return style.text(error.value.substr(0, 2));
    }
    if (name == "where") {
        return driveWhere(error, style);
    }
    if (name == "delimiter" || name == "otherDelimiter") {
        return delimiterWords(name == "delimiter" ? error.value : error.otherValue, language);
    }
    if (name == "delimiterOption") {
        // "tab" unquoted, the spelling delimiterNamed accepts, so the words can be typed back as
        // the option.
        return error.otherValue == "\t" ? std::string("tab") : quoted(error.otherValue);
    }
    if (name == "unfit") {
        return std::string(unfitWords(error.value, language));
    }
    // A name with no case here comes back in braces, so an unfilled part stays visible in the
    // message.
    return "{" + std::string(name) + "}";
}

// A quoted value cut short when long; a value without quotes as it is.
std::string shortenedValue(std::string_view value) {
    // The size check keeps a lone '"' from counting as a value wrapped in quotes.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
        return quotedValue(value.substr(1, value.size() - 2));
    }
    return std::string(value);
}

std::string asItIs(std::string_view text) {
    return std::string(text);
}

} // namespace

ErrorStyle englishStyle() {
    ErrorStyle style;
    style.value = shortenedValue;
    style.path = asItIs;
    style.file = asItIs;
    style.text = asItIs;
    style.systemReason = systemReason;
    style.notNumber = [](const Error&) { return std::string(kNotNumber.english); };
    return style;
}

std::string systemReason(int systemError) {
    if (systemError == kHeldOpenErrno) {
        return std::string(kHeldOpenReason.english);
    }
    return std::strerror(systemError);
}

std::string reasonOf(const Error& error, const ErrorStyle& style) {
    return filledWords(wordsIn(errorWords(error.code).words, style.language),
                       [&](std::string_view name) { return partOf(error, style, name); });
}

std::string describe(const Error& error, const ErrorStyle& style) {
    std::string prefix =
        filledWords(wordsIn(kStageWords[static_cast<std::size_t>(error.stage)], style.language),
                    [&](std::string_view) { return style.file(error.file); });
    // A stage without a file starts the message: in capitals as a sentence does.
    if (error.stage == ErrorStage::List && !prefix.empty()) {
        // List's words start with a lower-case ASCII letter ("the", "la"); moving it by 'A' - 'a'
        // gives "The" or "La".
        prefix[0] = static_cast<char>(prefix[0] - 'a' + 'A');
    }
    return prefix + reasonOf(error, style);
}

std::string describe(const Error& error) {
    return describe(error, englishStyle());
}

std::string reasonOf(const Error& error) {
    return reasonOf(error, englishStyle());
}

// The stored message is always English, whatever style a window uses to word the same Error later.
Error finished(Error error) {
    error.message = describe(error);
    return error;
}

// Stage and file are set before finished, so the message describes the new stage and file.
Error atStage(Error error, ErrorStage stage, std::string file) {
    error.stage = stage;
    error.file = std::move(file);
    return finished(std::move(error));
}

} // namespace lxe
