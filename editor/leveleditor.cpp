/*
 * Reads the window's box texts by the session's number rules, builds the list lines of a level
 * table, steps the spin buttons, stores experience into records and gives the bytes Save writes.
 * Text enters through parseNumber or wholeNumberIn, a refused text becomes an Error that quotes it
 * or names the record, and an accepted number goes on to levelListLines, the table or encodeFile.
 * The list shows records 1 up to a final record that finalRecordOf derives from Level Max, each
 * shown experience being Xp divided by the index.
 */
#include "leveleditor.h"

#include "levelrules.h"
#include "messagetext.h"
#include "numbertext.h"

#include <algorithm>
#include <cmath>

namespace lxe::editor {

namespace {

// The error keeps the box text quoted, so the message repeats what the operator typed.
Error boxError(ErrorCode code, std::string_view boxText) {
    Error error;
    error.code = code;
    error.value = quoted(boxText);
    return finished(std::move(error));
}

// The error names the record instead of a text, for refusals tied to one level.
Error recordError(ErrorCode code, int record) {
    Error error;
    error.code = code;
    error.record = record;
    return finished(std::move(error));
}

// Any parsed number passes, a fraction or one beyond 1 to 250 included; only text that holds no
// number is refused, and range checks are left to each caller.
Result<double> levelMaxOf(std::string_view text, char decimalSeparator) {
    if (const auto number = parseNumber(text, decimalSeparator)) {
        return *number;
    }
    return boxError(ErrorCode::LevelMaxNotNumber, text);
}

// Zero is refused here because the list and the save divide every experience by this number.
Result<double> multiplierOf(std::string_view text, char decimalSeparator) {
    const auto number = parseNumber(text, decimalSeparator);
    if (!number) {
        return boxError(ErrorCode::MultiplierNotNumber, text);
    }
    if (*number == 0.0) {
        return boxError(ErrorCode::MultiplierZero, text);
    }
    return *number;
}

// The words of LevelMaxNotWhole and IndexNotWhole give these bounds.
static_assert(kMinLevelMax == 1 && kMaxLevelMax == 250 && kMinMultiplier == 1 &&
              kMaxMultiplier == 30);

} // namespace

// Only a whole number from 1 to 250 passes; anything else, a fraction included, gives
// LevelMaxNotWhole with the text as typed.
Result<int> wholeLevelMax(std::string_view text, char decimalSeparator) {
    if (const auto number = wholeNumberIn(text, kMinLevelMax, kMaxLevelMax, decimalSeparator)) {
        return *number;
    }
    return boxError(ErrorCode::LevelMaxNotWhole, text);
}

Result<int> wholeIndex(std::string_view text, char decimalSeparator) {
    if (const auto number = wholeNumberIn(text, kMinMultiplier, kMaxMultiplier, decimalSeparator)) {
        return *number;
    }
    return boxError(ErrorCode::IndexNotWhole, text);
}

// For the typed operations: the refused int is written as decimal text, so 0 is reported as "0".
Result<void> checkLevelMax(int levelMax) {
    if (levelMax < kMinLevelMax || levelMax > kMaxLevelMax) {
        return boxError(ErrorCode::LevelMaxNotWhole, std::to_string(levelMax));
    }
    return {};
}

Result<void> checkIndex(int index) {
    if (index < kMinMultiplier || index > kMaxMultiplier) {
        return boxError(ErrorCode::IndexNotWhole, std::to_string(index));
    }
    return {};
}

// Tab-separated line: "level ", the level, a tab, then the shown experience in parentheses,
// written with the session's decimal separator.
std::string experienceLine(std::int16_t level, double shownExperience, char decimalSeparator) {
    return "level " + formatInt16(level) + "\t ( " +
           formatNumber(shownExperience, decimalSeparator) + " )";
}

std::string finalLine(std::int16_t level) {
    return "level " + formatInt16(level) + "\t ( Level Final )";
}

namespace {

// The list's final record: the first whole number from 1 up that is above
// Level Max - 1.
int finalRecordOf(double levelMax) {
    // Level Max 50 gives last 49 and record 50; 50.5 gives 49.5, floor 49, record 50; Level Max 1,
    // 0 or any negative number gives last below 1 and record 1, so only the final line is listed.
    const double last = levelMax - 1.0;
    return last < 1.0 ? 1 : static_cast<int>(std::floor(last)) + 1;
}

} // namespace

Result<std::vector<std::string>> levelListLines(const LevelTable& table, double levelMax,
                                                double multiplier, char decimalSeparator) {
    // NaN goes first: every comparison with it is false, so it would slip past the 250 check
    // below.
    if (std::isnan(levelMax)) {
        return boxError(ErrorCode::LevelMaxNotNumber, formatNumber(levelMax, decimalSeparator));
    }
    // The floor is compared, so 250.9 still passes and its final record is 250.
    if (std::floor(levelMax) > kMaxLevelMax) {
        return boxError(ErrorCode::LevelMaxAbove250, formatNumber(levelMax, decimalSeparator));
    }
    const int finalRecord = finalRecordOf(levelMax);
    std::vector<std::string> lines;
    lines.reserve(static_cast<std::size_t>(finalRecord));
    // A zero index is refused only when at least one experience line will divide by it; with final
    // record 1 it is never used.
    if (finalRecord > 1 && multiplier == 0.0) {
        return boxError(ErrorCode::MultiplierZero, formatNumber(multiplier, decimalSeparator));
    }
    // Records 1 to finalRecord - 1 carry experience; record 0 is never listed.
    for (int b = 1; b < finalRecord; ++b) {
        const LevelRecord& record = table[static_cast<std::size_t>(b)];
        const double shown = dividedExperience(record.Xp, multiplier);
        // A quotient that is not finite is refused by the record's level rather than shown.
        if (!std::isfinite(shown)) {
            return recordError(ErrorCode::ShownQuotientNotFinite, record.Level);
        }
        lines.push_back(experienceLine(record.Level, shown, decimalSeparator));
    }
    // The final record shows its level but no experience.
    lines.push_back(finalLine(table[static_cast<std::size_t>(finalRecord)].Level));
    return lines;
}

// Parses the boxes, then defers to the numeric overload; an above-250 error here quotes the text
// as typed rather than a reformatted number.
Result<std::vector<std::string>> levelListLines(const LevelTable& table,
                                                std::string_view levelMaxText,
                                                std::string_view multiplierText,
                                                char decimalSeparator) {
    const auto levelMax = levelMaxOf(levelMaxText, decimalSeparator);
    if (!levelMax) {
        return levelMax.error();
    }
    if (std::floor(levelMax.value()) > kMaxLevelMax) {
        return boxError(ErrorCode::LevelMaxAbove250, levelMaxText);
    }
    // The index text is read only when an experience line is made.
    double multiplier = 1.0;
    // With Level Max 1, for example, the final record is 1, so an empty or zero index box is
    // accepted and 1.0 is used.
    if (finalRecordOf(levelMax.value()) > 1) {
        const auto typed = multiplierOf(multiplierText, decimalSeparator);
        if (!typed) {
            return typed.error();
        }
        multiplier = typed.value();
    }
    return levelListLines(table, levelMax.value(), multiplier, decimalSeparator);
}

// Buttons 0 and 1 belong to Level Max, 2 and 3 to the index; any other index steps nothing.
std::optional<SpinBox> spinBoxOf(std::int16_t index) {
    switch (index) {
    case 0:
    case 1:
        return SpinBox::LevelMax;
    case 2:
    case 3:
        return SpinBox::Multiplier;
    default:
        return std::nullopt;
    }
}

Result<SpinStep> spinStep(std::int16_t index, std::string_view boxText, char decimalSeparator) {
    const auto box = spinBoxOf(index);
    if (!box) {
        // An unknown button gives a step with no box and no new text, which changes nothing.
        return SpinStep{};
    }
    const auto value = parseNumber(boxText, decimalSeparator);
    if (!value) {
        return boxError(*box == SpinBox::LevelMax ? ErrorCode::LevelMaxNotNumber
                                                  : ErrorCode::MultiplierNotNumber,
                        boxText);
    }
    const double v = *value;
    const bool levelMax = *box == SpinBox::LevelMax;
    const double lowest = levelMax ? kMinLevelMax : kMinMultiplier;
    const double highest = levelMax ? kMaxLevelMax : kMaxMultiplier;
    // Down is button 0 for Level Max but button 3 for the index.
    const bool down = index == 0 || index == 3;
    SpinStep step{*box, std::nullopt};
    // A typed number beyond the range comes back to its nearest bound in one
    // press, rather than one step at a time through values no list can show.
    if (down && v > highest) {
        step.newText = formatNumber(highest, decimalSeparator);
    } else if (!down && v < lowest) {
        step.newText = formatNumber(lowest, decimalSeparator);
    } else if (down ? v > lowest : v < highest) {
        step.newText = formatNumber(down ? v - 1.0 : v + 1.0, decimalSeparator);
    }
    return step;
}

// List item 0 stands for record 1.
int selectedRecord(int selectedItem) {
    return selectedItem + 1;
}

std::string experienceOfSelection(const LevelTable& table, int selectedItem,
                                  char decimalSeparator) {
    const int record = selectedRecord(selectedItem);
    // An item whose record falls outside 0 to kLastRecordIndex gives an empty text.
    if (record < 0 || record > kLastRecordIndex) {
        return {};
    }
    return formatNumber(table[static_cast<std::size_t>(record)].Xp, decimalSeparator);
}

Result<void> storeExperience(LevelTable& table, int selectedItem, std::string_view text,
                             char decimalSeparator) {
    // The text is parsed before the record is checked, so a non-number is reported even for an
    // item with no record.
    const auto number = parseNumber(text, decimalSeparator);
    if (!number) {
        return boxError(ErrorCode::ExperienceNotNumber, text);
    }
    const int record = selectedRecord(selectedItem);
    if (record < 0 || record > kLastRecordIndex) {
        return recordError(ErrorCode::NoSuchRecord, record);
    }
    LevelRecord& target = table[static_cast<std::size_t>(record)];
    target.Xp = *number;
    // Xp and Xp2 always hold the same value after a store.
    target.Xp2 = *number;
    return {};
}

Result<void> storeLevelExperience(LevelTable& table, int levelMax, int level, double experience,
                                  char decimalSeparator) {
    // carriesExperience's refusal is passed on as it stands.
    if (auto carries = carriesExperience(level, levelMax); !carries) {
        return carries.error();
    }
    if (!std::isfinite(experience)) {
        Error error(ErrorCode::ExperienceNotNumber);
        error.value = formatNumber(experience, decimalSeparator);
        return finished(std::move(error));
    }
    LevelRecord& record = table[static_cast<std::size_t>(level)];
    record.Xp = experience;
    record.Xp2 = experience;
    return {};
}

// The highest level is checked first, so a level that carries no experience is reported before any
// unparsable text; edits go to a copy, which replaces the table only when all of them succeed. An
// empty span changes nothing.
Result<void> storeLevelEdits(LevelTable& table, int levelMax, std::span<const LevelEdit> edits,
                             char decimalSeparator) {
    const auto highest =
        std::max_element(edits.begin(), edits.end(),
                         [](const LevelEdit& a, const LevelEdit& b) { return a.level < b.level; });
    if (highest != edits.end()) {
        if (auto carries = carriesExperience(highest->level, levelMax); !carries) {
            return carries.error();
        }
    }
    LevelTable edited = table;
    for (const LevelEdit& edit : edits) {
        const auto experience = parseNumber(edit.experienceText, decimalSeparator);
        if (!experience) {
            Error error(ErrorCode::ExperienceNotNumber);
            error.value = quoted(edit.experienceText);
            return finished(std::move(error));
        }
        if (auto stored =
                storeLevelExperience(edited, levelMax, edit.level, *experience, decimalSeparator);
            !stored) {
            return stored.error();
        }
    }
    table = edited;
    return {};
}

// Level Max is taken as any number; unlike multiplierOf, the index read below is not refused for
// zero.
Result<SaveNumbers> saveNumbers(std::string_view levelMaxText, std::string_view multiplierText,
                                char decimalSeparator) {
    const auto levelMax = levelMaxOf(levelMaxText, decimalSeparator);
    if (!levelMax) {
        return levelMax.error();
    }
    SaveNumbers numbers{levelMax.value(), std::nullopt};
    // The index is read only when a level carries experience, as the file needs it then.
    if (levelMax.value() >= 2.0) {
        numbers.multiplier = parseNumber(multiplierText, decimalSeparator);
        if (!numbers.multiplier) {
            return boxError(ErrorCode::MultiplierNotNumber, multiplierText);
        }
    }
    return numbers;
}

Result<expdat::Bytes> saveBytes(const LevelTable& table, std::string_view levelMaxText,
                                std::string_view multiplierText, char decimalSeparator) {
    const auto numbers = saveNumbers(levelMaxText, multiplierText, decimalSeparator);
    if (!numbers) {
        return numbers.error();
    }
    // A multiplier left unread becomes 1.0, so encodeFile always receives a number.
    return expdat::encodeFile(table, numbers.value().levelMax,
                              numbers.value().multiplier.value_or(1.0), decimalSeparator);
}

} // namespace lxe::editor
