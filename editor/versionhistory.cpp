/*
 * Reads, compares and restores the kept versions of an Exp.dat file. A path is resolved to its
 * folder once, expdat::listHistory lists its versions with the newest last, and keptVersion picks
 * one either by serial or by counting back from the newest. historyRows summarises each version
 * and counts its changes against the next one, with the file itself coming after the newest.
 * compareWithFile sets a version beside the current file. restoreVersion locks the file in a fresh
 * EditSession, adopts the version's bytes and saves them through the session. Read and decode
 * failures carry the stage and path they came from.
 */
#include "versionhistory.h"

#include "numbertext.h"

#include <algorithm>

namespace lxe::editor {

namespace {

// The file an edit of `file` goes to, resolved once; errors name `file`.
Result<files::FileInFolder> resolvedFile(const std::string& file) {
    auto opened = files::openFileFolder(file);
    if (!opened) {
        return atStage(opened.error(), ErrorStage::Read, file);
    }
    return opened;
}

// The experience of a level as the list shows it; none for the final level
// and beyond.
std::optional<double> shownExperienceOf(const expdat::LoadedTable& table, int level) {
    // Level 0 and every level from LevelMax up have no list experience; with LevelMax 1, both
    // level 1 and level LevelMax - 1 = 0 give nullopt.
    if (level < 1 || level >= table.levelMax) {
        return std::nullopt;
    }
    return dividedExperience(table.table[static_cast<std::size_t>(level)].Xp, 1.0);
}

// A read failure is tagged at Read and a decode failure at Load, both with `path`, so a row or a
// refusal names the exact version file.
Result<expdat::LoadedTable> decodedAt(const Result<expdat::Bytes>& bytes, const std::string& path,
                                      char decimalSeparator) {
    if (!bytes) {
        return atStage(bytes.error(), ErrorStage::Read, path);
    }
    auto loaded = expdat::decodeFile(bytes.value(), decimalSeparator);
    if (!loaded) {
        return atStage(loaded.error(), ErrorStage::Load, path);
    }
    return loaded;
}

} // namespace

std::optional<VersionNumber> versionNumberIn(std::string_view text) {
    // A leading '-' counts back from the newest, so "-1" is the newest version and "3" is the
    // version with serial 3; text that serialNumber does not accept gives nullopt.
    const bool fromNewest = text.starts_with('-');
    const auto number = files::serialNumber(text.substr(fromNewest ? 1 : 0));
    if (!number) {
        return std::nullopt;
    }
    return VersionNumber{fromNewest, *number};
}

Result<KeptVersion> keptVersion(const files::FileInFolder& file, const VersionNumber& which) {
    const auto history = expdat::listHistory(file, file.shownPath);
    if (!history) {
        return history.error();
    }
    const auto& list = history.value().versions;
    const expdat::Version* found = nullptr;
    // Counting from the newest: with 5 versions, -1 picks list[4] and -5 picks list[0]; any number
    // above the count finds nothing.
    if (which.fromNewest && which.number <= list.size()) {
        found = &list[list.size() - which.number];
    }
    // The loop does not stop at a match, so if a serial appears more than once the last match is
    // kept.
    for (const expdat::Version& version : list) {
        if (!which.fromNewest && version.serial == which.number) {
            found = &version;
        }
    }
    if (found == nullptr) {
        Error error(ErrorCode::NoSuchVersion);
        // The refusal carries the count and, when versions exist, the first and last serials, so
        // the message can show the range that exists.
        error.count = static_cast<long long>(list.size());
        if (!list.empty()) {
            error.value = std::to_string(list.front().serial);
            error.otherValue = std::to_string(list.back().serial);
        }
        return finished(std::move(error));
    }
    // The bytes are returned raw, not decoded, so each caller decides whether the version must
    // load.
    auto bytes = expdat::readVersion(history.value(), *found);
    if (!bytes) {
        return bytes.error();
    }
    return KeptVersion{std::move(bytes).value(), found->path, found->serial};
}

Result<std::vector<HistoryRow>> historyRows(const std::string& file, char decimalSeparator) {
    const auto resolved = resolvedFile(file);
    if (!resolved) {
        return resolved.error();
    }
    const files::FileInFolder& held = resolved.value();
    // A file that is not there has no history to tell of.
    if (const auto there = files::identityIn(held.folder, held.name); !there) {
        return atStage(there.error(), ErrorStage::Read, file);
    }
    const auto history = expdat::listHistory(held, held.shownPath);
    if (!history) {
        return history.error();
    }
    const auto& list = history.value().versions;
    // Version i, or after the newest the file itself.
    const auto load = [&](std::size_t i) {
        return i < list.size()
                   ? decodedAt(expdat::readVersion(history.value(), list[i]), list[i].path,
                               decimalSeparator)
                   : decodedAt(files::readWholeFile(held.folder, held.name, expdat::kMaxFileBytes),
                               held.shownPath, decimalSeparator);
    };
    std::vector<HistoryRow> rows;
    rows.reserve(list.size());
    std::optional<Result<expdat::LoadedTable>> next;
    for (std::size_t i = 0; i < list.size(); ++i) {
        // Each table is loaded once, because the `next` loaded for row i becomes row i+1's table;
        // n versions plus the file cost n+1 loads instead of 2n.
        const Result<expdat::LoadedTable> table = next ? std::move(*next) : load(i);
        next.emplace(load(i + 1));
        HistoryRow& row = rows.emplace_back();
        row.version = list[i];
        if (table) {
            const expdat::LoadedTable& loaded = table.value();
            row.levelMax = loaded.levelMax;
            row.level1 = shownExperienceOf(loaded, 1);
            row.belowFinal = shownExperienceOf(loaded, loaded.levelMax - 1);
        } else {
            row.whyNotLoaded = table.error();
        }
        // A change count needs both sides loaded, so a row whose version or successor fails has
        // none; the last row is compared with the current file.
        if (table && *next) {
            row.nextChange = changeCount(tableChanges(table.value(), next->value()));
        }
    }
    return rows;
}

Comparison compareTables(std::span<const char> bytesBefore, const expdat::LoadedTable& before,
                         std::span<const char> bytesAfter, const expdat::LoadedTable& after) {
    Comparison comparison;
    comparison.changes = tableChanges(before, after);
    comparison.sizeBefore = bytesBefore.size();
    comparison.sizeAfter = bytesAfter.size();
    // std::mismatch stops at the first differing byte or at the end of the shorter span. Spans of
    // 1000 and 1004 bytes that agree throughout give firstDifference 1000 and sameBytes false.
    const auto first =
        std::mismatch(bytesBefore.begin(), bytesBefore.end(), bytesAfter.begin(), bytesAfter.end());
    comparison.sameBytes = first.first == bytesBefore.end() && first.second == bytesAfter.end();
    comparison.firstDifference = static_cast<std::size_t>(first.first - bytesBefore.begin());
    return comparison;
}

Result<Comparison> compareWithFile(const std::string& file, const VersionNumber& which,
                                   char decimalSeparator) {
    const auto resolved = resolvedFile(file);
    if (!resolved) {
        return resolved.error();
    }
    const auto kept = keptVersion(resolved.value(), which);
    if (!kept) {
        return kept.error();
    }
    const auto version = decodedAt(kept.value().bytes, kept.value().path, decimalSeparator);
    if (!version) {
        return version.error();
    }
    const auto bytes = expdat::readFile(file);
    if (!bytes) {
        return bytes.error();
    }
    const auto now = decodedAt(bytes, file, decimalSeparator);
    if (!now) {
        return now.error();
    }
    return compareTables(kept.value().bytes, version.value(), bytes.value(), now.value());
}

Result<void> replaceBrokenAllowed(const EditSession& session, const std::string& file,
                                  const Error& whyNotLoaded, bool allowed) {
    // A file reached through a link is refused even when `allowed` is true, under its own code;
    // both refusals carry the description of the load error.
    if (session.fileThroughLink() || !allowed) {
        Error error(session.fileThroughLink() ? ErrorCode::BrokenThroughLink
                                              : ErrorCode::BrokenNotReplaced);
        error.value = file;
        error.text = describe(whyNotLoaded);
        return finished(std::move(error));
    }
    return {};
}

Result<EditSession::Adopted> adoptVersion(EditSession& session, const std::string& file,
                                          const VersionNumber& which) {
    // Only a session that has locked its file can adopt a version, and the versions are listed
    // from that locked folder rather than from `file`.
    const files::FileInFolder* held = session.lockedFile();
    if (held == nullptr) {
        Error error(ErrorCode::NoTable);
        return finished(std::move(error));
    }
    const auto kept = keptVersion(*held, which);
    if (!kept) {
        return kept.error();
    }
    // The version's bytes go back as they are, whatever form its numbers and
    // padding take; only a version that loads is put back.
    if (const auto version =
            decodedAt(kept.value().bytes, kept.value().path, session.decimalSeparator());
        !version) {
        return version.error();
    }
    // The session's result reports the state before adoption and, if the current file did not
    // load, why not; restoreVersion relies on both.
    return session.adoptBytes(file, kept.value().bytes);
}

Result<Restored> restoreVersion(const std::string& file, const VersionNumber& which,
                                const SaveOptions& options, char decimalSeparator) {
    EditSession session(decimalSeparator);
    // Locking comes first because adoptVersion needs the session's locked file and refuses with
    // NoTable without it.
    if (auto locked = session.lock(file, options); !locked) {
        return locked.error();
    }
    auto adopted = adoptVersion(session, file, which);
    if (!adopted) {
        return adopted.error();
    }
    // A kept version may always put back a file that no longer loads: that
    // is what the history is for.
    const auto& whyNotLoaded = adopted.value().whyNotLoaded;
    if (whyNotLoaded) {
        // Passing true lets the version replace a file that no longer loads, unless the file is
        // reached through a link, which is still refused.
        if (auto may = replaceBrokenAllowed(session, file, *whyNotLoaded, true); !may) {
            return may.error();
        }
    }
    // The save goes through the session with `options`, and the result pairs its outcome with the
    // table the session wrote.
    auto saved = session.save(options);
    if (!saved) {
        return saved.error();
    }
    return Restored{adopted.value().before, whyNotLoaded, saved.value(),
                    session.writtenTable(saved.value())};
}

} // namespace lxe::editor
