/*
 * Finds three kinds of likely mistake in a loaded table in one pass over shownLevels. The three
 * kinds are an experience not above the previous level that has one, an experience of magnitude
 * kExactDigitsBound or more, and a LevelCode other than the record's level. Each kind collects
 * Findings in its own list. warningOf then turns each non-empty list into one TableWarning and
 * each empty list into none, so the result holds zero to three warnings in a fixed order.
 */
#include "tablewarnings.h"

#include "levelrows.h"
#include "numbertext.h"

#include <cmath>

namespace lxe::cli {

namespace {

// Levels named in a warning's line before the rest is only counted.
constexpr std::size_t kListedLevels = 3;

// One offending level and the text shown in parentheses after its number in the message.
struct Finding {
    int level = 0;
    std::string detail; // "5000 after 7000"
};

// The message names only the first kListedLevels findings but `levels` gets all of them. For
// findings at levels 2, 4, 6, 8 and 9 it reads "... at 5 levels: level 2 (...); level 4 (...);
// level 6 (...); and 2 more".
std::optional<TableWarning> warningOf(std::string_view code, std::string_view what,
                                      const std::vector<Finding>& findings) {
    if (findings.empty()) {
        return std::nullopt;
    }
    TableWarning warning{code, {}, std::string(what)};
    warning.message += findings.size() == 1
                           ? " at 1 level: "
                           : " at " + std::to_string(findings.size()) + " levels: ";
    for (std::size_t i = 0; i < findings.size(); ++i) {
        warning.levels.push_back(findings[i].level);
        if (i < kListedLevels) {
            warning.message += (i > 0 ? "; level " : "level ") + std::to_string(findings[i].level) +
                               " (" + findings[i].detail + ")";
        }
    }
    if (findings.size() > kListedLevels) {
        warning.message += "; and " + std::to_string(findings.size() - kListedLevels) + " more";
    }
    return warning;
}

} // namespace

std::vector<TableWarning> tableWarnings(const expdat::LoadedTable& table) {
    std::vector<Finding> notRising;
    std::vector<Finding> beyondDigits;
    std::vector<Finding> codeDiffers;
    // Updated only by levels that carry experience, so a level without one is skipped and the next
    // is compared with the last level that had one.
    std::optional<ShownLevel> previous;
    for (const ShownLevel& level : shownLevels(table)) {
        if (level.experience) {
            const std::string shown = experienceText(level);
            // An equal value counts as not rising.
            if (previous && *level.experience <= *previous->experience) {
                notRising.push_back({level.record, shown + " after " + experienceText(*previous)});
            }
            if (std::fabs(*level.experience) >= kExactDigitsBound) {
                beyondDigits.push_back({level.record, shown});
            }
            previous = level;
        }
        // Checked for every shown level, whether or not it carries experience.
        if (level.levelCode != level.record) {
            codeDiffers.push_back({level.record, "LevelCode " + formatInt16(level.levelCode)});
        }
    }
    std::vector<TableWarning> warnings;
    // The order of this list fixes the order of the returned warnings.
    for (auto warning :
         {warningOf("notRising", "the experience does not rise", notRising),
          warningOf("beyondExactDigits",
                    "experience of 10^15 or more, beyond what 15 significant digits keep exactly",
                    beyondDigits),
          warningOf("levelCodeDiffers", "the LevelCode differs from the level number",
                    codeDiffers)}) {
        if (warning) {
            warnings.push_back(std::move(*warning));
        }
    }
    return warnings;
}

} // namespace lxe::cli
