#include "levelrows.h"

#include "numbertext.h"
#include "utf8text.h"

#include <algorithm>

namespace lxe::cli {

namespace {

constexpr std::string_view kCsvHeader = "level,LevelCode,experience\n";

enum class LevelColumn { Level, Record };

std::string csv(const expdat::LoadedTable& loaded, LevelColumn levelColumn) {
    std::string text(kCsvHeader);
    for (const ShownLevel& shown : shownLevels(loaded)) {
        text += levelColumn == LevelColumn::Level ? formatInt16(shown.level)
                                                  : std::to_string(shown.record);
        text += ',';
        text += formatInt16(shown.levelCode);
        text += ',';
        text += experienceText(shown);
        text += '\n';
    }
    return text;
}

std::string padLeft(std::string text, std::size_t width) {
    if (text.size() < width) {
        text.insert(0, width - text.size(), ' ');
    }
    return text;
}

} // namespace

std::vector<ShownLevel> shownLevels(const expdat::LoadedTable& loaded) {
    std::vector<ShownLevel> levels;
    levels.reserve(static_cast<std::size_t>(loaded.levelMax));
    for (int i = 1; i <= loaded.levelMax; ++i) {
        const LevelRecord& record = loaded.table[static_cast<std::size_t>(i)];
        ShownLevel shown{i, record.Level, record.LevelCode, std::nullopt};
        if (i < loaded.levelMax) {
            // The list divides by the multiplying index, here 1, and rounds down.
            shown.experience = dividedExperience(record.Xp, 1.0);
        }
        levels.push_back(shown);
    }
    return levels;
}

std::string experienceText(const ShownLevel& level) {
    return level.experience ? formatNumber(*level.experience, kDecimalSeparator) : "final";
}

std::string showText(const expdat::LoadedTable& loaded) {
    std::string text = "LevelMax " + std::to_string(loaded.levelMax) + "\n";
    text += "level  LevelCode  experience\n";
    for (const ShownLevel& shown : shownLevels(loaded)) {
        text += padLeft(formatInt16(shown.level), 5);
        text += "  ";
        text += padLeft(formatInt16(shown.levelCode), 9);
        text += "  ";
        text += experienceText(shown);
        text += '\n';
    }
    return text;
}

std::string showCsv(const expdat::LoadedTable& loaded) {
    return csv(loaded, LevelColumn::Level);
}

std::string exportCsv(const expdat::LoadedTable& loaded) {
    return csv(loaded, LevelColumn::Record);
}

std::string showJson(const expdat::LoadedTable& loaded, std::string_view file) {
    std::string text = "{\n  \"file\": " + jsonName(file) + ",\n";
    text += "  \"levelMax\": " + std::to_string(loaded.levelMax) + ",\n";
    text += "  \"levels\": [\n";
    const auto levels = shownLevels(loaded);
    for (std::size_t i = 0; i < levels.size(); ++i) {
        const ShownLevel& shown = levels[i];
        text += "    {\"level\": " + formatInt16(shown.level) +
                ", \"levelCode\": " + formatInt16(shown.levelCode);
        // formatNumber's texts ("1500", "-3", "1.5E+15") are JSON numbers as they stand.
        text += shown.experience
                    ? ", \"experience\": " + experienceText(shown) + ", \"final\": false"
                    : std::string(", \"experience\": null, \"final\": true");
        text += i + 1 < levels.size() ? "},\n" : "}\n";
    }
    text += "  ]\n}\n";
    return text;
}

std::vector<LevelChange> changedLevels(const expdat::LoadedTable& before,
                                       const expdat::LoadedTable& after) {
    const auto beforeLevels = shownLevels(before);
    const auto afterLevels = shownLevels(after);
    const auto levelAt = [](const std::vector<ShownLevel>& levels,
                            int record) -> std::optional<ShownLevel> {
        if (record > static_cast<int>(levels.size())) {
            return std::nullopt;
        }
        return levels[static_cast<std::size_t>(record - 1)];
    };
    std::vector<LevelChange> changes;
    const int highest = std::max(before.levelMax, after.levelMax);
    for (int record = 1; record <= highest; ++record) {
        LevelChange change{record, levelAt(beforeLevels, record), levelAt(afterLevels, record)};
        const bool same = change.before && change.after &&
                          change.before->levelCode == change.after->levelCode &&
                          change.before->experience == change.after->experience;
        if (!same) {
            changes.push_back(change);
        }
    }
    return changes;
}

std::string describeChange(const LevelChange& change) {
    std::string text = "level " + std::to_string(change.record) + ": ";
    if (change.before && change.after) {
        const ShownLevel& before = *change.before;
        const ShownLevel& after = *change.after;
        if (before.levelCode != after.levelCode) {
            text += "LevelCode " + formatInt16(before.levelCode) + " -> " +
                    formatInt16(after.levelCode);
            if (before.experience != after.experience) {
                text += ", ";
            }
        }
        if (before.experience != after.experience) {
            text += "experience " + experienceText(before) + " -> " + experienceText(after);
        }
        return text;
    }
    const auto summary = [](const std::optional<ShownLevel>& level) {
        return level ? "LevelCode " + formatInt16(level->levelCode) + ", experience " +
                           experienceText(*level)
                     : std::string("absent");
    };
    return text + summary(change.before) + " -> " + summary(change.after);
}

std::string jsonName(std::string_view name) {
    return jsonString(shownName(name));
}

std::string jsonString(std::string_view raw) {
    // JSON is UTF-8: other bytes, and control characters, are shown as \xHH.
    const std::string text = shownText(raw);
    std::string quoted = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '"':
            quoted += "\\\"";
            break;
        case '\\':
            quoted += "\\\\";
            break;
        case '\n':
            quoted += "\\n";
            break;
        case '\t':
            quoted += "\\t";
            break;
        case '\r':
            quoted += "\\r";
            break;
        default:
            if (byte < 0x20) {
                constexpr std::string_view hex = "0123456789abcdef";
                quoted += "\\u00";
                quoted += hex[byte >> 4];
                quoted += hex[byte & 0xf];
            } else {
                quoted += c;
            }
        }
    }
    return quoted + "\"";
}

} // namespace lxe::cli
