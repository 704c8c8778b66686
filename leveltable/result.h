#pragma once

#include "errorwords.h"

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
    std::string message;     // English, built from the parts above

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
