#pragma once

#include "expdatfile.h"
#include "expdatlayout.h"
#include "fileaccess.h"
#include "leveltable.h"
#include "result.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// One editing session of one Exp.dat, for the window and the command line
// alike: the level table, the texts of the three boxes (Level Max, multiplying
// index, XP Level) and the bytes the table was loaded from. Each operation
// returns what its caller shows: list lines, box texts, or an error.
namespace lxe::editor {

using ListLines = std::vector<std::string>;

// How long a save waits for another save of the same file to end.
inline constexpr std::chrono::milliseconds kDefaultLockWait{10'000};

struct SaveOptions {
    std::chrono::milliseconds lockWait = kDefaultLockWait;
    // How many earlier versions of the file its history keeps; 0 for none.
    std::size_t historyKeep = expdat::kDefaultHistoryKeep;
    // Runs once the backup is in place and before Exp.dat is replaced.
    std::function<void()> afterBackup;
    // Runs right before the new file takes the old one's place.
    std::function<void()> beforeReplace;
    // Replaces without exchanging names, as where the file system cannot.
    bool withoutExchange = false;
};

struct SaveReport {
    bool changed = false; // false: the file already held these bytes; nothing was written
    std::string file;     // the file written (a link's target)
    std::string backup;   // its byte copy of the old file
    ListLines lines;      // the list after the reload that ends every save
};

class EditSession {
public:
    explicit EditSession(char decimalSeparator);

    // The boxes' texts as they stand; the window copies its boxes in before
    // each operation and out after it.
    std::string levelMaxText = "50";
    std::string multiplierText = "1";
    std::string experienceText;

    char decimalSeparator() const { return decimalSeparator_; }
    bool hasTable() const { return table_.has_value(); }
    const LevelTable& table() const { return *table_; }
    // The table and LevelMax as the file held them at the last reload.
    const expdat::LoadedTable& loaded() const { return loaded_; }
    // The file being edited: a symbolic link's target, else the path itself.
    const std::string& file() const { return file_ ? file_->shownPath : noFile_; }

    // Holds the lock of the file's folder until unlock() or the session's end,
    // so that no other save runs between a reload and a save (the command line).
    // The path is resolved here once: a reload or adopt of the same path
    // edits the file in the folder locked, whatever its path names meanwhile.
    Result<void> lock(const std::string& path, std::chrono::milliseconds wait);
    void unlock();

    // Reads the file (a link is followed to its target) into the table, takes
    // its LevelMax, sets the index to 1 and gives the list. A file that cannot
    // be loaded changes nothing. The file's folder is opened here and kept:
    // the save goes to that folder, never to where the path leads later.
    Result<ListLines> reload(const std::string& path);
    // What the file held when a table from elsewhere was adopted over it.
    struct Adopted {
        std::optional<expdat::LoadedTable> before; // none when it does not load
        std::optional<Error> whyNotLoaded;
    };
    // Replaces the table with one from elsewhere (a spreadsheet, a kept
    // version), to be saved over `path`, whose current bytes are read once
    // and kept for the backup; the file need not load.
    Result<Adopted> adopt(const std::string& path, const expdat::LoadedTable& table);
    // Replaces the table and its LevelMax, the index back to 1, keeping the
    // file and the bytes it was loaded from.
    void setTable(const expdat::LoadedTable& table);

    // The list for the table and the boxes' texts, or why it cannot be shown.
    Result<ListLines> lines() const;

    // A click on spin button `index`: nullopt when it changes nothing; the new
    // value is taken only when its list can be built.
    Result<std::optional<ListLines>> spin(std::int16_t index);

    // The list selection's record's experience, put into the XP Level box.
    const std::string& select(int selectedItem);

    // Enter in the XP Level box: stores its number into the selected record,
    // but only when the list can then be built.
    Result<ListLines> store(int selectedItem);

    // What Save writes: the table with every experience divided by the index.
    Result<expdat::Bytes> saveBytes() const;

    // Save: under the folder's lock, checks the file still holds the bytes
    // the table was loaded from, keeps them as FILE.sav and replaces the file
    // (nothing is written when the bytes are the same), then reloads.
    Result<SaveReport> save(const SaveOptions& options = {});

private:
    // The file `path` names, resolved now (or as the lock resolved it): its
    // folder stays open, and every later read and save goes through it.
    Result<files::FileInFolder> resolve(const std::string& path) const;
    Result<ListLines> reloadFrom(files::FileInFolder file, const std::string& path);

    char decimalSeparator_;
    std::optional<LevelTable> table_;
    expdat::LoadedTable loaded_{};
    std::optional<files::FileInFolder> file_;
    inline static const std::string noFile_;
    expdat::Bytes fileBytes_;
    std::optional<files::FolderLock> lock_;
    std::optional<files::FileInFolder> lockedFile_;
    std::string lockedPath_;
};

} // namespace lxe::editor
