#pragma once

#include "editsession.h"
#include "expdatfile.h"
#include "fileaccess.h"
#include "levelchanges.h"
#include "result.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The kept versions of a file as `expdat history`, `diff FILE@N FILE` and
// `restore` tell and use them, as plain data for the command line's words
// and the window's History dialog alike.
namespace lxe::editor {

// A version number as the history shows it ("5"), or counted from the
// newest ("-2" is the second newest).
struct VersionNumber {
    bool fromNewest = false;
    std::uint64_t number = 0;
};
// Digits alone, after a "-" for one counted from the newest; nullopt otherwise.
std::optional<VersionNumber> versionNumberIn(std::string_view text);

// One kept version read whole.
struct KeptVersion {
    expdat::Bytes bytes;
    std::string path;
    std::uint64_t serial = 0;
};

// Version `which` of the history of `file` (resolved once), read from the
// history folder that resolution holds. A version the history lacks is
// ErrorCode::NoSuchVersion: its count is how many versions are kept, its
// value and otherValue the numbers of the oldest and the newest (empty when
// none is kept).
Result<KeptVersion> keptVersion(const files::FileInFolder& file, const VersionNumber& which);

// One line of a file's history.
struct HistoryRow {
    expdat::Version version;     // its number, path, when it was kept (UTC seconds) and size
    std::optional<int> levelMax; // none when it does not load
    // The experience of level 1 and of the level below the final one as the
    // list shows them; none where the level carries none or it does not load.
    std::optional<double> level1;
    std::optional<double> belowFinal;
    std::optional<Error> whyNotLoaded;
    // What the next newer version (after the newest: the file itself)
    // changed; none when one of the two does not load.
    std::optional<ChangeCount> nextChange;
};
// The versions of the history of `file` (a link followed as a load follows
// it), oldest first, each compared with the next newer one; refused when
// the file is not there. Two tables are held at a time, however long the
// history.
Result<std::vector<HistoryRow>> historyRows(const std::string& file, char decimalSeparator);

// What differs between two tables read from two runs of bytes.
struct Comparison {
    TableChanges changes;
    bool sameBytes = true;
    std::size_t firstDifference = 0; // where the bytes first differ, when they do
    std::size_t sizeBefore = 0;
    std::size_t sizeAfter = 0;
};
Comparison compareTables(std::span<const char> bytesBefore, const expdat::LoadedTable& before,
                         std::span<const char> bytesAfter, const expdat::LoadedTable& after);
// What `expdat diff FILE@N FILE` reports: version `which` of the history of
// `file` against the file as it is now; errors name the version or the file.
Result<Comparison> compareWithFile(const std::string& file, const VersionNumber& which,
                                   char decimalSeparator);

// Whether a table from elsewhere may replace `file`, which did not load
// (`whyNotLoaded`): only when `allowed` (ErrorCode::BrokenNotReplaced), and
// never a file reached through a symbolic link (ErrorCode::BrokenThroughLink).
Result<void> replaceBrokenAllowed(const EditSession& session, const std::string& file,
                                  const Error& whyNotLoaded, bool allowed);

// Version `which` put into `session` over `file`, whose folder's lock the
// session holds (EditSession::lock): read from that folder's history, it
// must load (a refusal at the stage Load of the version's path); it is then
// adopted to be saved as its very bytes.
Result<EditSession::Adopted> adoptVersion(EditSession& session, const std::string& file,
                                          const VersionNumber& which);

// What a restore did.
struct Restored {
    std::optional<expdat::LoadedTable> before; // none when the file did not load
    std::optional<Error> whyNotLoaded;
    SaveReport saved;
    expdat::LoadedTable after; // what the file holds now
};
// `expdat restore FILE N`: in a session of its own holding the folder's lock
// from the read to the save, version `which` replaces `file` byte for byte
// through the save (the replaced bytes kept as FILE.sav and as a new
// version). The lock is waited for as `options` say (keepWaiting included).
// The session of the window is left alone, so that a refused restore loses
// none of its unsaved edits; it reloads the file afterwards.
Result<Restored> restoreVersion(const std::string& file, const VersionNumber& which,
                                const SaveOptions& options, char decimalSeparator);

} // namespace lxe::editor
