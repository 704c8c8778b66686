#include "leveleditor.h"

#include "numbertext.h"

#include <cmath>

namespace lxe::editor {

namespace {

constexpr double kMaxMultiplier = 30.0;

std::string quoted(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

Result<double> levelMaxOf(std::string_view text, char decimalSeparator) {
    if (const auto number = parseNumber(text, decimalSeparator)) {
        return *number;
    }
    return Error{"Level Max " + quoted(text) + " is not a number."};
}

Result<double> multiplierOf(std::string_view text, char decimalSeparator) {
    const auto number = parseNumber(text, decimalSeparator);
    if (!number) {
        return Error{"The multiplying index " + quoted(text) + " is not a number."};
    }
    if (*number == 0.0) {
        return Error{"The multiplying index must not be 0."};
    }
    return *number;
}

} // namespace

std::string experienceLine(std::int16_t level, double shownExperience, char decimalSeparator) {
    return "level " + formatInt16(level) + "\t ( " +
           formatNumber(shownExperience, decimalSeparator) + " )";
}

std::string finalLine(std::int16_t level) {
    return "level " + formatInt16(level) + "\t ( Level Final )";
}

Result<std::vector<std::string>> levelListLines(const LevelTable& table,
                                                std::string_view levelMaxText,
                                                std::string_view multiplierText,
                                                char decimalSeparator) {
    const auto levelMax = levelMaxOf(levelMaxText, decimalSeparator);
    if (!levelMax) {
        return levelMax.error();
    }
    if (std::floor(levelMax.value()) > kMaxLevelMax) {
        return Error{"Level Max " + quoted(levelMaxText) + " is above 250."};
    }
    const double last = levelMax.value() - 1.0;
    // The final line's record: the first whole number from 1 up that is above `last`.
    const int finalRecord = last < 1.0 ? 1 : static_cast<int>(std::floor(last)) + 1;

    std::vector<std::string> lines;
    lines.reserve(static_cast<std::size_t>(finalRecord));
    if (finalRecord > 1) {
        const auto multiplier = multiplierOf(multiplierText, decimalSeparator);
        if (!multiplier) {
            return multiplier.error();
        }
        for (int b = 1; b < finalRecord; ++b) {
            const LevelRecord& record = table[static_cast<std::size_t>(b)];
            const double shown = intFloor(record.Xp / multiplier.value());
            if (!std::isfinite(shown)) {
                return Error{"The experience of level " + formatInt16(record.Level) +
                             " divided by the multiplying index is not a finite number."};
            }
            lines.push_back(experienceLine(record.Level, shown, decimalSeparator));
        }
    }
    lines.push_back(finalLine(table[static_cast<std::size_t>(finalRecord)].Level));
    return lines;
}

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
        return SpinStep{};
    }
    const auto value = parseNumber(boxText, decimalSeparator);
    if (!value) {
        return Error{(*box == SpinBox::LevelMax ? std::string("Level Max ")
                                                : std::string("The multiplying index ")) +
                     quoted(boxText) + " is not a number."};
    }
    const double v = *value;
    SpinStep step{*box, std::nullopt};
    switch (index) {
    case 0:
        if (v > kMinLevelMax) {
            step.newText = formatNumber(v - 1.0, decimalSeparator);
        }
        break;
    case 1:
        if (v < kMaxLevelMax) {
            step.newText = formatNumber(v + 1.0, decimalSeparator);
        }
        break;
    case 2:
        if (v < kMaxMultiplier) {
            step.newText = formatNumber(v + 1.0, decimalSeparator);
        }
        break;
    default: // 3
        if (v > 1.0) {
            step.newText = formatNumber(v - 1.0, decimalSeparator);
        }
        break;
    }
    return step;
}

int selectedRecord(int selectedItem) {
    return selectedItem + 1;
}

std::string experienceOfSelection(const LevelTable& table, int selectedItem,
                                  char decimalSeparator) {
    const int record = selectedRecord(selectedItem);
    if (record < 0 || record > kLastRecordIndex) {
        return {};
    }
    return formatNumber(table[static_cast<std::size_t>(record)].Xp, decimalSeparator);
}

Result<void> storeExperience(LevelTable& table, int selectedItem, std::string_view text,
                             char decimalSeparator) {
    const auto number = parseNumber(text, decimalSeparator);
    if (!number) {
        return Error{"The experience " + quoted(text) + " is not a number."};
    }
    const int record = selectedRecord(selectedItem);
    if (record < 0 || record > kLastRecordIndex) {
        return Error{"There is no level " + std::to_string(record) + " to store into."};
    }
    LevelRecord& target = table[static_cast<std::size_t>(record)];
    target.Xp = *number;
    target.Xp2 = *number;
    return {};
}

Result<expdat::Bytes> saveBytes(const LevelTable& table, std::string_view levelMaxText,
                                std::string_view multiplierText, char decimalSeparator) {
    const auto levelMax = levelMaxOf(levelMaxText, decimalSeparator);
    if (!levelMax) {
        return levelMax.error();
    }
    // The index is read only when a level carries experience, as the file needs it then.
    double multiplier = 1.0;
    if (levelMax.value() >= 2.0) {
        const auto parsed = parseNumber(multiplierText, decimalSeparator);
        if (!parsed) {
            return Error{"The multiplying index " + quoted(multiplierText) + " is not a number."};
        }
        multiplier = *parsed;
    }
    return expdat::encodeFile(table, levelMax.value(), multiplier, decimalSeparator);
}

} // namespace lxe::editor
