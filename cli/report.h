#pragma once

#include "commandline.h"
#include "expdatlayout.h"
#include "jsonwriter.h"
#include "levelrows.h"
#include "result.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What the commands that write tell: one line per file, or with --json one
// report for the whole run; and the exit status that follows from it.
namespace lxe::cli {

// The error with all its parts as one JSON object; its message starts with
// `lead` (see Report::failed).
void writeError(JsonWriter& json, const Error& error, const std::string& lead = {});

// The message the command line tells of a failure: shownMessage, after `lead`
// (words of the command's own on what failed), then "Nothing was written.".
std::string failureMessage(const Error& error, const std::string& lead);

// One file's edit: saved, or in a dry run what a save would write.
struct EditOutcome {
    std::string file; // as named on the command line
    // The table before the edit; none when the file did not load (import).
    std::optional<expdat::LoadedTable> before;
    expdat::LoadedTable after; // what the file holds after the save (or would hold)
    bool changed = false;      // written, or in a dry run would be
    bool dryRun = false;
    std::string backup; // the backup made; empty when nothing was written
    // Saved, but it could not be read back (ErrorCode::SavedNotReadBack).
    std::optional<Error> notReadBack;
};

// Collects the outcome of every file of one run. Without --json each line
// goes out as it comes (a failure to standard error, as "expdat COMMAND:
// message"); with --json failures still go to standard error and one JSON
// object is printed at the end.
class Report {
public:
    Report(const CommandLine& line, const Io& io);

    // A file edited (or not, when it already held the bytes): `text` is the
    // line without "FILE: " in front, any name in it made by shownName.
    void edited(const EditOutcome& outcome, const std::string& text);
    // A file that failed: the error's message names it (see shownMessage),
    // after `lead` when there is one (see failureMessage); nothing was written.
    void failed(const std::string& file, const Error& error,
                const std::optional<expdat::LoadedTable>& before = std::nullopt,
                const std::string& lead = {});

    // Prints the JSON report when asked for, and gives the exit status: 4 when
    // a file was saved but could not be read back; 1 when a file failed; with
    // --exit-code 3 when a file changed (or would change); else 0.
    int finish() const;

private:
    const CommandLine& line_;
    const Io& io_;
    bool json_ = false;
    bool failed_ = false;
    bool changed_ = false;
    bool savedUnsure_ = false;
    // One file's part of the JSON report.
    struct Entry {
        std::string file;
        bool changed = false;
        std::optional<long long> levelMaxBefore;
        std::optional<long long> levelMaxAfter; // none when the file failed
        std::vector<LevelChange> changes;
        std::string backup;
        std::optional<Error> error; // none when it was edited
        std::string lead;           // in front of the error's message
    };
    std::vector<Entry> entries_;
};

// Whether the file was (or would be) written though it holds the same
// levels after as before: only the form of its bytes changed (numbers such
// as "38010,5", other padding, columns the load does not read).
bool onlyFormChanged(const EditOutcome& outcome);

// "(old file kept as X)", "(file unchanged; nothing was written)" or, in a
// dry run, what would happen; "; only the bytes' form changed" in front when
// no level changed and the file was written all the same.
std::string outcomeNote(const EditOutcome& outcome);

} // namespace lxe::cli
