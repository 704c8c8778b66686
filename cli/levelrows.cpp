#include "levelrows.h"

#include "jsonwriter.h"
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
    JsonWriter json;
    json.beginObject().key("file").name(file).key("levelMax").number(loaded.levelMax);
    json.key("levels").beginArray();
    for (const ShownLevel& shown : shownLevels(loaded)) {
        json.beginObject()
            .key("level")
            .number(shown.level)
            .key("levelCode")
            .number(shown.levelCode)
            .key("experience")
            .numberOrNull(shown.experience)
            .key("final")
            .boolean(!shown.experience)
            .endObject();
    }
    json.endArray().endObject();
    return json.line();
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

} // namespace lxe::cli
