#include "commands.h"
#include "editsession.h"
#include "editsteps.h"
#include "expdatfile.h"
#include "fileaccess.h"
#include "levelcsv.h"
#include "leveleditor.h"
#include "levelrows.h"
#include "messagetext.h"
#include "pathtext.h"
#include "report.h"
#include "utf8text.h"

#include <algorithm>
#include <utility>

namespace lxe::cli {

namespace {

// Whether two paths of one file reach it through the same folder entry (a
// link to it, a linked folder, ".."), not through two names of a hard link.
bool sameEntry(const std::string& a, const std::string& b) {
    const auto resolvedA = files::resolvedPath(a);
    const auto resolvedB = files::resolvedPath(b);
    if (!resolvedA || !resolvedB) {
        return false;
    }
    const files::PathParts partsA = files::splitPath(resolvedA.value());
    const files::PathParts partsB = files::splitPath(resolvedB.value());
    return partsA.name == partsB.name && sameFile(partsA.folder, partsB.folder);
}

// What scale says of `file`, a second name of the file it met as `first`:
// through the same entry the file is scaled once; a hard link is split by
// the save of the first name, and the second keeps the old table.
std::string twiceNamed(const std::string& file, const std::string& first, bool firstWritten,
                       bool dryRun) {
    const std::string shown = shownName(file);
    if (sameEntry(file, first)) {
        const std::string scaled = dryRun ? ", which would be scaled once" : ", already scaled";
        return shown + ": the same file as " + shownName(first) +
               (firstWritten ? scaled : std::string()) + "; skipped";
    }
    const std::string link = shown + ": a hard link to the same file as " + shownName(first);
    if (!firstWritten) {
        return link + ", which was not written; skipped, left as it is";
    }
    if (dryRun) {
        return link + "; the save of " + shownName(first) + " would split the two names, and " +
               shown + " would keep the old table: skipped, not scaled";
    }
    return link + "; the save of " + shownName(first) + " split the two names, and " + shown +
           " keeps the old table: skipped, not scaled (scale it on its own to divide it too)";
}

} // namespace

int runScale(const CommandLine& line, const Io& io) {
    const auto indexText = line.value("--index");
    if (!indexText) {
        return io.usageError("missing --index N");
    }
    const auto index = editor::wholeIndex(*indexText, kDecimalSeparator);
    if (!index) {
        return io.usageError(shownMessage(index.error()));
    }
    if (line.operands.empty()) {
        return io.usageError("expects at least one FILE");
    }
    Report report(line, io);
    // One file named twice, by whatever path, is divided once. Identities are
    // taken before any save, as a save gives the file a new inode.
    std::vector<std::optional<files::FileIdentity>> identities;
    for (const std::string& file : line.operands) {
        const auto identity = files::identityOf(file);
        identities.push_back(identity ? std::optional(identity.value()) : std::nullopt);
    }
    // What became of each file: written (or in a dry run, would be).
    std::vector<bool> written(line.operands.size(), false);
    for (std::size_t i = 0; i < line.operands.size(); ++i) {
        const std::string& file = line.operands[i];
        const auto begin = identities.begin();
        const auto here = begin + static_cast<std::ptrdiff_t>(i);
        if (const auto earlier = std::find(begin, here, identities[i]);
            identities[i] && earlier != here) {
            const auto first = static_cast<std::size_t>(earlier - begin);
            io.report(
                twiceNamed(file, line.operands[first], written[first], line.has("--dry-run")));
            continue;
        }
        const auto saved = editFile(
            report, file, line,
            [&](editor::EditSession& session, const expdat::LoadedTable&) -> Result<std::string> {
                if (auto set = session.setIndex(index.value()); !set) {
                    return set.error();
                }
                return "index " + std::to_string(index.value()) + ": ";
            });
        written[i] = saved && saved->changed;
    }
    return report.finish();
}

int runSet(const CommandLine& line, const Io& io) {
    if (line.operands.size() < 2) {
        return io.usageError("expects FILE and at least one LEVEL=XP");
    }
    const std::string& file = line.operands.front();
    std::vector<LevelEdit> edits;
    for (std::size_t i = 1; i < line.operands.size(); ++i) {
        const auto edit = parseLevelEdit(line.operands[i]);
        if (!edit) {
            return io.usageError(shownMessage(edit.error()));
        }
        edits.push_back(edit.value());
    }

    Report report(line, io);
    editFile(report, file, line,
             [&](editor::EditSession& session, const expdat::LoadedTable&) -> Result<std::string> {
                 if (auto stored = storeLevels(session, file, edits); !stored) {
                     return stored.error();
                 }
                 return std::string();
             });
    return report.finish();
}

int runLevelMax(const CommandLine& line, const Io& io) {
    if (line.operands.size() != 2) {
        return io.usageError("expects FILE and N");
    }
    const std::string& file = line.operands[0];
    const auto levelMax = editor::wholeLevelMax(line.operands[1], kDecimalSeparator);
    if (!levelMax) {
        return io.usageError(shownMessage(levelMax.error()));
    }
    Report report(line, io);
    editFile(report, file, line,
             [&](editor::EditSession& session,
                 const expdat::LoadedTable& before) -> Result<std::string> {
                 // The table keeps the reserve records the load filled, so new levels show them.
                 if (auto set = session.setLevelMax(levelMax.value()); !set) {
                     return set.error();
                 }
                 return before.levelMax == levelMax.value()
                            ? "LevelMax stays " + std::to_string(levelMax.value()) + ", "
                            : std::string();
             });
    return report.finish();
}

int runImport(const CommandLine& line, const Io& io) {
    if (line.operands.size() != 1) {
        return io.usageError("expects exactly one FILE");
    }
    const auto source = line.value("--csv");
    if (!source) {
        return io.usageError("missing --csv IN.csv");
    }
    const auto delimiter = delimiterOf(line);
    if (!delimiter) {
        return io.usageError(shownMessage(delimiter.error()));
    }
    const std::string& file = line.operands.front();
    Report report(line, io);
    const auto imported = readLevelCsv(*source, delimiter.value(), io);
    if (!imported) {
        report.failed(file, imported.error());
        return report.finish();
    }
    // The old table only serves the report: a file that no longer loads may be replaced.
    const auto [before, whyNotLoaded, saved] = replaceTable(file, imported.value(), line);
    if (!saved) {
        report.failed(file, saved.error(), before);
        return report.finish();
    }
    const std::string what = "imported " + std::to_string(imported.value().levelMax) +
                             " levels from " + shownName(inputName(*source)) + ", ";
    if (before) {
        report.edited(saved.value(), what + changeSummary(*before, saved.value().after) +
                                         outcomeNote(saved.value()));
    } else {
        report.edited(saved.value(), what + brokenReplacedSummary(saved.value(), whyNotLoaded) +
                                         outcomeNote(saved.value()));
    }
    return report.finish();
}

} // namespace lxe::cli
