#pragma once

#include "commandline.h"
#include "editsession.h"
#include "expdatfile.h"
#include "report.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

// The steps the commands that write share: reading an input ("-" included),
// loading under the folder's lock, storing levels, and the save itself, which
// with --dry-run goes through the same checks and writes nothing.
namespace lxe::cli {

// The whole of a file, or of standard input for "-": at most 1 MiB either way.
Result<expdat::Bytes> readInput(const std::string& path, const Io& io);

// How messages name an input: "standard input" for "-".
std::string inputName(const std::string& path);

// The delimiter --delimiter names, none without it; a usage message when it
// names none that CSV files take.
Result<std::optional<char>> delimiterOf(const CommandLine& line);

// The table of a CSV file (--csv, "-" for standard input) split at
// `delimiter`; a refusal is at the stage Import of the CSV file: "IN.csv,
// line 3: ... Nothing was written."
Result<expdat::LoadedTable> readLevelCsv(const std::string& source, std::optional<char> delimiter,
                                         const Io& io);

// A session on FILE that holds its folder's lock from the load to the save,
// so that no other save of the file can come in between.
Result<void> lockAndLoad(editor::EditSession& session, const std::string& file,
                         const CommandLine& line);

// What replacing the table of a file that did not load changed: "LevelMax 5;
// it did not load before (WHY)", in a dry run "it does not load now (WHY)".
std::string brokenReplacedSummary(const EditOutcome& outcome, const std::string& whyNotLoaded);

using editor::LevelEdit;

// One LEVEL=XP operand; a usage message when it is malformed.
Result<LevelEdit> parseLevelEdit(const std::string& operand);

// Stores each edit's number as Enter in the window's edit box does. The
// final level and those above it are refused before anything is stored,
// naming the highest level edited; a refusal is at the stage Edit of FILE.
Result<void> storeLevels(editor::EditSession& session, const std::string& file,
                         const std::vector<LevelEdit>& edits);

// Saves the session's table over FILE, or with --dry-run works out what the
// save would write and whether it would refuse, and writes nothing.
Result<EditOutcome> saveEdit(editor::EditSession& session, const std::string& file,
                             const std::optional<expdat::LoadedTable>& before,
                             const CommandLine& line);

// One edit of a loaded table: changes the session and gives the report's
// words in front of the change summary, or the refusal.
using TableEdit = std::function<Result<std::string>(editor::EditSession& session,
                                                    const expdat::LoadedTable& before)>;

// The whole of an edit of FILE: under its folder's lock, load, `edit`, save
// (or with --dry-run check), and report the outcome or the failure. Gives
// the outcome when the file was (or would be) saved.
std::optional<EditOutcome> editFile(Report& report, const std::string& file,
                                    const CommandLine& line, const TableEdit& edit);

// What replacing a file's whole table gave: the table the file held before
// (none when it did not load), and the save's outcome or its error.
struct TableReplaced {
    std::optional<expdat::LoadedTable> before;
    std::string whyNotLoaded; // when there is no table before: why the file did not load, shown
    Result<EditOutcome> saved;
};

// Replaces FILE's whole table (import, restore): under the folder's lock, the
// table it holds now for the report, then the save. A file that does not
// load is replaced only with --replace-broken, and never one reached through
// a symbolic link.
TableReplaced replaceTable(const std::string& file, const expdat::LoadedTable& table,
                           const CommandLine& line);
// The same with the table `adopt` puts into the session once the lock is
// held (a kept version, EditSession::adoptBytes), a file that does not load
// replaced only when `brokenAllowed`.
using AdoptTable =
    std::function<Result<editor::EditSession::Adopted>(editor::EditSession& session)>;
TableReplaced replaceWith(const std::string& file, const CommandLine& line, bool brokenAllowed,
                          const AdoptTable& adopt);

// Whether a table from elsewhere may replace a file that did not load: only
// when the command line says so (--replace-broken; restore always may), and
// never a file reached through a symbolic link. The refusal names FILE.
Result<void> mayReplaceBroken(const editor::EditSession& session, const std::string& file,
                              const Error& whyNotLoaded, bool allowed);

} // namespace lxe::cli
