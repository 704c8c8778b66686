#pragma once

#include "expdatfile.h"
#include "expdatlayout.h"
#include "fileaccess.h"
#include "leveleditor.h"
#include "leveltable.h"
#include "result.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// One editing session of one Exp.dat, for the window and the command line
// alike: the level table, LevelMax, the multiplying index and the bytes the
// table was loaded from. The command line speaks levels and numbers through
// the typed operations (load, setLevelMax, setIndex, setExperience). The
// window hands the box operations (lines, spin, store, takeBoxes) the texts
// its boxes hold; they read them by the session's number rules, refuse what
// they cannot use, and give list lines and numbers, which the window writes
// into its list and boxes.
namespace lxe::editor {

using ListLines = std::vector<std::string>;

// The texts of the window's Level Max and multiplying index boxes, as the
// operator left them.
struct BoxTexts {
    std::string levelMax;
    std::string index;
};

// What an edit changes and undo brings back: the table, LevelMax and the
// multiplying index as the session holds them (the boxes' numbers).
struct EditState {
    LevelTable table{};
    double levelMax = 0;
    double index = 1;
    bool operator==(const EditState&) const = default;
};

// What the window shows after an undo or a redo: the list and the numbers
// of its Level Max and multiplying index boxes.
struct ShownState {
    ListLines lines;
    double levelMax = 0;
    double index = 1;
};

// How many edits undo can go back; an older one is forgotten.
inline constexpr std::size_t kUndoDepth = 500;

// How long a save waits for another save of the same file to end.
inline constexpr std::chrono::milliseconds kDefaultLockWait{10'000};

struct SaveOptions {
    std::chrono::milliseconds lockWait = kDefaultLockWait;
    // How many earlier versions of the file its history keeps; 0 for none.
    std::size_t historyKeep = expdat::kDefaultHistoryKeep;
    // Runs once the backup is in place and before Exp.dat is replaced.
    std::function<void()> afterBackup;
    // When set, runs every few milliseconds while the save waits for another
    // save's lock (up to lockWait); returning false gives up (ErrorCode::Locked).
    std::function<bool()> keepWaiting;
};

struct SaveReport {
    bool changed = false; // false: the file already held these bytes; nothing was written
    std::string file;     // the file written (a link's target)
    std::string backup;   // its byte copy of the old file
    ListLines lines;      // the list after the reload that ends every save
    // The file was written but could not be read back (ErrorCode::SavedNotReadBack):
    // the session still holds the table as it was before the save.
    std::optional<Error> notReadBack;
};

class EditSession {
public:
    explicit EditSession(char decimalSeparator);

    char decimalSeparator() const { return decimalSeparator_; }
    bool hasTable() const { return table_.has_value(); }
    const LevelTable& table() const { return *table_; }
    // The table and LevelMax as the file held them at the last reload.
    const expdat::LoadedTable& loaded() const { return loaded_; }
    // The file being edited: a symbolic link's target, else the path itself.
    const std::string& file() const { return file_ ? file_->shownPath : noFile_; }
    // Whether the file was reached through a symbolic link.
    bool fileThroughLink() const { return file_ && file_->throughLink; }
    // The file as lock() resolved it, while the lock is held.
    const files::FileInFolder* lockedFile() const { return lockedFile_ ? &*lockedFile_ : nullptr; }

    // Holds the lock of the file's folder until unlock() or the session's end,
    // so that no other save runs between a reload and a save (the command line).
    // The path is resolved here once: a reload or adopt of the same path
    // edits the file in the folder locked, whatever its path names meanwhile.
    // A dry run (`forSave` false) changes nothing in the folder, the lock
    // file included.
    Result<void> lock(const std::string& path, std::chrono::milliseconds wait, bool forSave = true);
    // The same for a save, waiting as `options` say: up to lockWait, asking
    // keepWaiting between tries (the window).
    Result<void> lock(const std::string& path, const SaveOptions& options);
    void unlock();

    // Reads the file (a link is followed to its target) into the table, takes
    // its LevelMax, sets the index to 1 and gives the list. A file that cannot
    // be loaded changes nothing. The file's folder is opened here and kept:
    // the save goes to that folder, never to where the path leads later.
    // It ends the undo history; the unsaved edits it drops stay one undo away.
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
    // The same with the table that `bytes` hold (a kept version put back),
    // to be saved as those very bytes rather than as Save would encode the
    // table: saveBytes() gives them as long as the file, the table, LevelMax
    // and the index stay as the bytes give them. Bytes that do not load are
    // refused and change nothing.
    Result<Adopted> adoptBytes(const std::string& path, const expdat::Bytes& bytes);
    // Replaces the table and its LevelMax, the index back to 1, keeping the
    // file and the bytes it was loaded from: one edit (an import).
    void setTable(const expdat::LoadedTable& table);

    // Reads the file as reload does, without building the list.
    Result<void> load(const std::string& path);

    // --- unsaved edits and their undo --------------------------------------------
    // Every edit below that changes the table, LevelMax or the index is one
    // step of the undo history; a refused one is none. Save ends the history;
    // so do reload and load, but the unsaved edits they drop stay one step
    // away, as a reload's own undo.

    // The table, LevelMax and the index as they are now (a table is loaded).
    EditState state() const;
    // Whether they differ from what the last reload, load or save gave.
    bool hasUnsavedEdits() const;
    // A whole new state as one edit (a shaping of the curve, an import),
    // taken only when its list can be built; gives the list.
    Result<ListLines> put(const EditState& next);
    bool canUndo() const { return !undo_.empty(); }
    bool canRedo() const { return !redo_.empty(); }
    // Goes one edit back or forth and gives what the window shows; refuses
    // (changing nothing) when there is none, or when its list cannot be built.
    Result<ShownState> undo();
    Result<ShownState> redo();

    // --- typed operations: levels and numbers ---------------------------------

    // LevelMax and the multiplying index the session holds. Reload, adopt and
    // the typed operations keep them whole and in range; the window's boxes
    // can give any number (a fraction, a value out of range), which the list
    // shows and Save refuses or divides by as it would with those boxes.
    double levelMaxNumber() const { return levelMax_; }
    double indexNumber() const { return index_; }
    // LevelMax rounded down.
    int levelMax() const;
    // Moves the highest level to `levelMax`, 1 to 250; the table keeps the
    // records beyond the old final level, so new levels show them.
    Result<void> setLevelMax(int levelMax);
    // The multiplying index a save divides by, 1 to 30.
    Result<void> setIndex(int index);
    // Stores `experience` as the Xp and Xp2 of `level`, one of 1 to
    // LevelMax - 1: the final level (LevelMax) and the levels above it carry
    // no experience in the file, and are refused, as is a value that is not finite.
    Result<void> setExperience(int level, double experience);
    // Stores the number of each edit's text as setExperience does, as one
    // edit: all of them, or when one is refused none (storeLevelEdits).
    Result<void> setExperiences(std::span<const LevelEdit> edits);

    // The list for the table, LevelMax and the index.
    Result<ListLines> lines() const;

    // --- box operations: the window --------------------------------------------
    // Each reads the boxes' texts as it needs them and, when it succeeds,
    // holds the numbers they gave; a refusal changes nothing.

    // The list for the table and the boxes, or why it cannot be shown.
    Result<ListLines> lines(const BoxTexts& boxes);

    // A click on spin button `index`: nullopt when it changes nothing; the new
    // value is taken only when its list can be built.
    Result<std::optional<ListLines>> spin(std::int16_t index, const BoxTexts& boxes);
    // The same, with what a refusal is to tell: the box stepped and the value
    // the click would have given (none when the box held no number). Once
    // taken, that value is the box's number (levelMaxNumber, indexNumber).
    struct SpinOutcome {
        Result<std::optional<ListLines>> lines;
        SpinBox box = SpinBox::LevelMax;
        std::optional<double> attempted;
    };
    SpinOutcome spinStep(std::int16_t index, const BoxTexts& boxes);

    // The list selection's record's experience, for the XP Level box; none
    // when the selection stands for no record.
    std::optional<double> select(int selectedItem) const;

    // Enter in the XP Level box: stores the number `experienceText` holds
    // into the selected record, but only when the list can then be built.
    Result<ListLines> store(int selectedItem, std::string_view experienceText,
                            const BoxTexts& boxes);

    // The boxes' numbers, as Save is to write them: refuses a Level Max box
    // that holds no number and, when a level carries experience (Level Max 2
    // or more), an index box that holds none.
    Result<void> takeBoxes(const BoxTexts& boxes);

    // What Save writes: the table with every experience divided by the index
    // (or the bytes adoptBytes took, while they still are that table).
    Result<expdat::Bytes> saveBytes() const;

    // Save: under the folder's lock, checks the file still holds the bytes
    // the table was loaded from, keeps them as FILE.sav and replaces the file
    // (nothing is written when the bytes are the same), then reloads.
    Result<SaveReport> save(const SaveOptions& options = {});

    // What the file holds after the save that gave `report`: the table read
    // back or, when it could not be, the table the bytes written hold.
    expdat::LoadedTable writtenTable(const SaveReport& report) const;

    // What save would answer, without writing anything or changing the
    // folder (a dry run): true when it would change the file, false when the
    // file already holds the bytes, or the refusal the save would report.
    Result<bool> checkSave(const SaveOptions& options = {}) const;

private:
    // The file `path` names, resolved now (or as the lock resolved it): its
    // folder stays open, and every later read and save goes through it.
    Result<files::FileInFolder> resolve(const std::string& path) const;
    Result<ListLines> reloadFrom(files::FileInFolder file, const std::string& path);
    // Holds the lock `acquire` takes of the folder of `path`, resolved once.
    Result<void>
    lockWith(const std::string& path,
             const std::function<Result<files::FolderLock>(const files::Folder&)>& acquire);
    Result<void> loadFrom(files::FileInFolder file, const std::string& path);
    files::ReplaceRequest requestFor(std::span<const char> bytes, const SaveOptions& options) const;
    // A save's error, said of the file as the operator named it.
    Error savingError(Error error) const;
    // Holds the numbers the boxes hold; a box without one leaves its number.
    void holdBoxes(const BoxTexts& boxes);
    // The state before an edit, to be kept once the edit is done; none
    // without a table.
    std::optional<EditState> snapshot() const;
    // Keeps `before` as an undo step when the edit changed the state, and
    // forgets what could be redone.
    void recordEdit(const std::optional<EditState>& before);
    // Ends the undo history.
    void forgetEdits();
    // Moves to the state on top of `from`, keeping the current one on `to`.
    Result<ShownState> step(std::vector<EditState>& from, std::vector<EditState>& to,
                            ErrorCode none);
    // Ends the undo history after a reload or load, keeping the edits it
    // dropped (`dropped`, the state before it) as one step.
    void endEditsKeeping(const std::optional<EditState>& dropped);
    // The table and LevelMax replaced, the index back to 1, as no edit.
    void replaceTable(const expdat::LoadedTable& table);

    char decimalSeparator_;
    std::optional<LevelTable> table_;
    double levelMax_ = 50;
    double index_ = 1;
    expdat::LoadedTable loaded_{};
    std::optional<files::FileInFolder> file_;
    inline static const std::string noFile_;
    expdat::Bytes fileBytes_;
    std::optional<files::FolderLock> lock_;
    std::optional<files::FileInFolder> lockedFile_;
    std::string lockedPath_;
    // Bytes adopted to be written as they are, with what they stand for.
    struct ExactBytes {
        expdat::Bytes bytes;
        std::string file;
        LevelTable table;
        double levelMax = 0;
    };
    std::optional<ExactBytes> exact_;
    // Oldest first; the last is the next undone or redone.
    std::vector<EditState> undo_;
    std::vector<EditState> redo_;
};

} // namespace lxe::editor
