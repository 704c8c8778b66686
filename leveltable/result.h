#pragma once

#include "errorwords.h"

#include <cerrno>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace lxe {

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
    std::string owner; // a link's or a file's owner: "name (uid)", on Windows DOMAIN\name or a SID
    std::string folderOwner; // the owner of the folder that holds a link
    int levelMax = -1;       // the table's LevelMax, where the words name it
    int otherLevel = -1;     // a second level the words name
    long long count = -1;    // bytes, values or fields the words count
    int position = -1;       // a byte within a line or a formula, from 1
    std::string otherValue;  // a second text or number at fault, as the value
    // The core's English words, describe(*this), as finished() left them: for
    // logs and tests. Whoever shows an error words it with describe.
    std::string message;

    Error() = default;
    // An error of `code` whose parts are filled in afterwards (see finished).
    explicit Error(ErrorCode what)
        : code(what) {}
    // A free-form message (ErrorCode::Other).
    explicit Error(std::string what)
        : text(what)
        , message(std::move(what)) {}
    Error(const char* what)
        : Error(std::string(what)) {}
};

// How a front end shows an error's parts in its words: the language, and how
// it shows what came from outside (each gives the text as shown).
struct ErrorStyle {
    Language language = Language::English;
    // {value} and {otherValue}: a text at fault (a typed one in quotes) or a number.
    std::function<std::string(std::string_view)> value;
    // {path} and the stage's {file}.
    std::function<std::string(std::string_view)> path;
    std::function<std::string(std::string_view)> file;
    // Names and texts from outside: {text}, {owner}, {folderOwner}, {drive}.
    std::function<std::string(std::string_view)> text;
    // {systemReason}: the system's reason for an errno.
    std::function<std::string(int)> systemReason;
    // {notNumber}: what is said of a box's text that holds no number.
    std::function<std::string(const Error&)> notNumber;
};

// The core's own style: English, a long quoted value cut short (quotedValue),
// everything else as it is, the C library's reasons.
ErrorStyle englishStyle();

// The message of an error: its stage and file, then what is wrong.
std::string describe(const Error& error, const ErrorStyle& style);
std::string describe(const Error& error);
// The same without the stage in front: what is wrong, not where it was met.
std::string reasonOf(const Error& error, const ErrorStyle& style);
std::string reasonOf(const Error& error);

// The error with `message` built from its parts.
Error finished(Error error);

// The same error, now said of a file at a stage ("cannot load FILE: ...").
Error atStage(Error error, ErrorStage stage, std::string file);

// The errno the file layer gives for a file that another program holds open
// without sharing it (Windows' sharing and lock violations): no other cause
// gives it for a data file, and its reason says so (kHeldOpenReason).
inline constexpr int kHeldOpenErrno = ETXTBSY;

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
