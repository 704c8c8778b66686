#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace lxe {

// What went wrong, as a code the window and the command line can put in
// their own words; the English message is built from it and the parts.
enum class ErrorCode {
    Other, // a message of its own, without further parts
    // Reading a file.
    CannotRead,     // the system refused to open or read it (systemError)
    NotRegularFile, // a folder, a device, a pipe...
    TooLarge,       // larger than any file of its kind can usefully be (value: its size)
    // The Exp.dat layout.
    ShorterThanHeader,     // value: the file's size
    RecordCountOutOfRange, // value: the count byte
    ShorterThanRecords,    // value: the file's size; record: the record count
    ColumnEmpty,           // record, column, byteOffset
    ColumnNotNumber,       // record, column, byteOffset; value: the column's text, escaped
    LevelCodeOutOfRange,   // record, column, byteOffset; value: the number
    // The editor's boxes and the table.
    LevelMaxNotNumber,   // value: the box's text
    LevelMaxAbove250,    // value: the box's text
    LevelMaxNotWhole,    // value: the number
    MultiplierNotNumber, // value: the box's text
    MultiplierZero,
    MultiplierNotFinite,    // value: the number
    QuotientNotFinite,      // record; value: the multiplier
    ShownQuotientNotFinite, // record (its Level): a list line cannot show it
    ExperienceNotNumber,    // value: the box's text
    NoSuchRecord,           // record
    // Saving.
    NoTable,           // nothing loaded to save
    WriteProtected,    // value: the mode in octal
    ChangedOnDisk,     // the file is no longer the bytes the edit started from
    Locked,            // another save of the file holds its folder's lock
    CannotLock,        // systemError
    CannotBackUp,      // systemError; value: the backup's path
    CannotWrite,       // systemError
    CannotKeepOwner,   // systemError
    CannotReplace,     // systemError (EBUSY: a file mounted on its own)
    CannotKeepVersion, // systemError; value: the history folder
    // config.cfg.
    DriveNotMapped, // value: the server path as written, a Windows drive path;
                    // file: the Wine drive-map entry looked for (empty without one);
                    // text: the WSL mount looked for
};

// What an operation was doing when it failed; the message starts with it.
enum class ErrorStage {
    None,
    Read,  // "cannot read FILE: "
    Load,  // "cannot load FILE: "
    Save,  // "cannot save FILE: "
    Write, // "cannot write FILE: "
    List,  // "The level list cannot be shown: "
};

// A failure told to the operator: what failed, which file, where, why.
struct Error {
    ErrorCode code = ErrorCode::Other;
    ErrorStage stage = ErrorStage::None;
    std::string file;
    int record = -1;           // a record of Exp.dat
    int column = -1;           // a text column of a record, 0 to 3
    long long byteOffset = -1; // from the start of the file
    int line = -1;             // a line of a text file
    int systemError = 0;       // errno, where the system gave one
    std::string value;         // the text or number at fault, as the message quotes it
    std::string text;          // ErrorCode::Other: what is wrong, in words
    std::string message;       // English, built from the parts above

    Error() = default;
    // A free-form message (ErrorCode::Other).
    explicit Error(std::string what)
        : text(what)
        , message(std::move(what)) {}
    Error(const char* what)
        : Error(std::string(what)) {}
};

// Builds the message of an error from its parts.
std::string describe(const Error& error);
// The same without the stage in front: what is wrong, not where it was met.
std::string reasonOf(const Error& error);

// The error with `message` built from its parts.
Error finished(Error error);

// The same error, now said of a file at a stage ("cannot load FILE: ...").
Error atStage(Error error, ErrorStage stage, std::string file);

// The system's wording of an errno.
std::string systemReason(int systemError);

// Either a value or the Error that kept it from being made.
template <typename T> class [[nodiscard]] Result {
public:
    Result(T value)
        : state_(std::in_place_index<0>, std::move(value)) {}
    Result(Error error)
        : state_(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }

    const T& value() const& { return std::get<0>(state_); }
    T& value() & { return std::get<0>(state_); }
    T&& value() && { return std::get<0>(std::move(state_)); }
    const Error& error() const { return std::get<1>(state_); }

private:
    std::variant<T, Error> state_;
};

template <> class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Error error)
        : error_(std::move(error)) {}

    bool ok() const { return !error_.has_value(); }
    explicit operator bool() const { return ok(); }
    const Error& error() const { return *error_; }

private:
    std::optional<Error> error_;
};

} // namespace lxe
