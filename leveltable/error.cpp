#include "expdatlayout.h"
#include "messagetext.h"
#include "result.h"

#include <cerrno>
#include <cstring>

namespace lxe {

namespace {

// An error's part as the core's English shows it.
std::string englishPart(const Error& error, std::string_view name);

std::string columnPlace(const Error& error) {
    const auto column = static_cast<std::size_t>(error.column);
    return filledWords(kColumnPlace.english, [&](std::string_view name) -> std::string {
        if (name == "columnName") {
            return std::string(column < kColumnNames.size() ? kColumnNames[column].english
                                                            : kOtherColumn.english);
        }
        if (name == "byte") {
            return std::to_string(error.byteOffset);
        }
        return englishPart(error, name);
    });
}

std::string driveWhere(const Error& error) {
    const std::string wsl =
        filledWords(kWslMount.english, [&](std::string_view) { return error.text; });
    return filledWords(error.file.empty() ? kDriveNotWsl.english : kDriveNeither.english,
                       [&](std::string_view name) { return name == "wsl" ? wsl : error.file; });
}

std::string englishPart(const Error& error, std::string_view name) {
    if (name == "text") {
        return error.text;
    }
    if (name == "value" || name == "path") {
        return error.value;
    }
    if (name == "record") {
        return std::to_string(error.record);
    }
    if (name == "need") {
        return std::to_string(expdat::fileSize(error.record - 1));
    }
    if (name == "maxBytes") {
        return std::to_string(expdat::kMaxFileBytes);
    }
    if (name == "column") {
        return columnPlace(error);
    }
    if (name == "systemReason") {
        return systemReason(error.systemError);
    }
    if (name == "reason") {
        return error.systemError != 0
                   ? std::string(kReasonColon.english) + systemReason(error.systemError)
                   : std::string();
    }
    if (name == "notNumber") {
        return std::string(kNotNumber.english);
    }
    if (name == "busy") {
#ifndef _WIN32
        if (error.systemError == EBUSY) {
            return std::string(kMountedAlone.english);
        }
#endif
        return {};
    }
    if (name == "server") {
        return quoted(error.value);
    }
    if (name == "drive") {
        return error.value.substr(0, 2);
    }
    if (name == "where") {
        return driveWhere(error);
    }
    if (name == "file") {
        return error.file;
    }
    if (name == "owner") {
        return error.owner;
    }
    if (name == "folderOwner") {
        return error.folderOwner;
    }
    return "{" + std::string(name) + "}";
}

std::string detail(const Error& error) {
    return filledWords(errorWords(error.code).words.english,
                       [&](std::string_view name) { return englishPart(error, name); });
}

} // namespace

std::string systemReason(int systemError) {
#ifdef _WIN32
    // The Windows file access gives a sharing violation as EBUSY.
    if (systemError == EBUSY) {
        return "another program has it open without sharing it (a running game server may)";
    }
#endif
    return std::strerror(systemError);
}

std::string describe(const Error& error) {
    std::string prefix = filledWords(kStageWords[static_cast<std::size_t>(error.stage)].english,
                                     [&](std::string_view) { return error.file; });
    // A stage without a file starts the message: in capitals as a sentence does.
    if (error.stage == ErrorStage::List && !prefix.empty()) {
        prefix[0] = static_cast<char>(prefix[0] - 'a' + 'A');
    }
    return prefix + detail(error);
}

std::string reasonOf(const Error& error) {
    return detail(error);
}

Error finished(Error error) {
    error.message = describe(error);
    return error;
}

Error atStage(Error error, ErrorStage stage, std::string file) {
    error.stage = stage;
    error.file = std::move(file);
    return finished(std::move(error));
}

} // namespace lxe
