#include "expdatlayout.h"
#include "messagetext.h"
#include "result.h"

#include <array>
#include <cerrno>
#include <cstring>

namespace lxe {

namespace {

constexpr std::array<const char*, 4> kColumnNames{
    "first text column (LevelCode)", "second text column (experience)",
    "third text column (experience)", "fourth text column"};

std::string columnPlace(const Error& error) {
    const auto column = static_cast<std::size_t>(error.column);
    return "record " + std::to_string(error.record) + ", " +
           (column < kColumnNames.size() ? kColumnNames[column] : "text column") + " at byte " +
           std::to_string(error.byteOffset) + ": ";
}

std::string withReason(std::string text, int systemError) {
    if (systemError != 0) {
        text += ": " + systemReason(systemError);
    }
    return text;
}

std::string detail(const Error& error) {
    switch (error.code) {
    case ErrorCode::Other:
        return error.text;
    case ErrorCode::CannotRead:
    case ErrorCode::CannotWrite:
        return systemReason(error.systemError);
    case ErrorCode::NotRegularFile:
        return "it is not a regular file";
    case ErrorCode::TooLarge:
        return "it is " + error.value + " bytes long, more than any Exp.dat (at most " +
               std::to_string(expdat::kMaxFileBytes) + " bytes are read)";
    case ErrorCode::ShorterThanHeader:
        return "the file is " + error.value + " bytes long, shorter than its 12-byte header";
    case ErrorCode::RecordCountOutOfRange:
        return "the record count (first byte) is " + error.value +
               "; it must be 2 to 251, for a Level Max of 1 to 250";
    case ErrorCode::ShorterThanRecords:
        return "the file is " + error.value + " bytes long, but its " +
               std::to_string(error.record) + " records need " +
               std::to_string(expdat::fileSize(error.record - 1)) + " bytes";
    case ErrorCode::ColumnEmpty:
        return columnPlace(error) + "the column is empty";
    case ErrorCode::ColumnNotNumber:
        return columnPlace(error) + error.value + " is not a number";
    case ErrorCode::LevelCodeOutOfRange:
        return columnPlace(error) + error.value + " is outside -32768 to 32767";
    case ErrorCode::LevelMaxNotNumber:
        return "Level Max " + error.value + " is not a number.";
    case ErrorCode::LevelMaxAbove250:
        return "Level Max " + error.value + " is above 250.";
    case ErrorCode::LevelMaxNotWhole:
        return "Level Max must be a whole number from 1 to 250, not " + error.value + ".";
    case ErrorCode::MultiplierNotNumber:
        return "The multiplying index " + error.value + " is not a number.";
    case ErrorCode::MultiplierZero:
        return "The multiplying index must not be 0.";
    case ErrorCode::MultiplierNotFinite:
        return "The multiplying index must be a finite number other than 0, not " + error.value +
               ".";
    case ErrorCode::QuotientNotFinite:
        return "The experience of record " + std::to_string(error.record) + " divided by " +
               error.value + " is not a finite number.";
    case ErrorCode::ShownQuotientNotFinite:
        return "The experience of level " + std::to_string(error.record) +
               " divided by the multiplying index is not a finite number.";
    case ErrorCode::ExperienceNotNumber:
        return "The experience " + error.value + " is not a number.";
    case ErrorCode::NoSuchRecord:
        return "There is no level " + std::to_string(error.record) + " to store into.";
    case ErrorCode::NoTable:
        return "no level table is loaded";
    case ErrorCode::WriteProtected:
#ifdef _WIN32
        return "it is read-only (its read-only attribute is set); nothing was changed";
#else
        return "it is write-protected (mode " + error.value +
               ", no write permission for anyone); nothing was changed";
#endif
    case ErrorCode::ChangedOnDisk:
        return "the file was changed on disk since it was loaded; nothing was changed. Reload it "
               "and make the edit again";
    case ErrorCode::Locked:
        return "another save of this file is running (its folder is locked); nothing was changed";
    case ErrorCode::CannotLock:
        return withReason("cannot lock its folder", error.systemError) + "; nothing was changed";
    case ErrorCode::CannotBackUp:
        return withReason("cannot write the backup " + error.value, error.systemError) +
               "; nothing was changed";
    case ErrorCode::CannotKeepOwner:
        return withReason("cannot give the new file the owner, group and mode of the old one",
                          error.systemError) +
               "; nothing was changed";
    case ErrorCode::CannotKeepVersion:
        return withReason("cannot keep the old file in the history " + error.value,
                          error.systemError) +
               "; nothing was changed";
    case ErrorCode::DriveNotMapped: {
        const std::string drive = error.value.substr(0, 2);
        const std::string wsl = "mounted at " + error.text + " (WSL)";
        return "the server path " + quoted(error.value) + " is a Windows drive path, and drive " +
               drive +
               (error.file.empty()
                    ? " is not " + wsl
                    : " is neither in Wine's drive map (" + error.file + ") nor " + wsl) +
               ". Write the server's folder in config.cfg as this system names it, for "
               "example \"server path = /srv/gameserver\"";
    }
    case ErrorCode::CannotReplace:
#ifndef _WIN32
        if (error.systemError == EBUSY) {
            return withReason("cannot replace it", error.systemError) +
                   " (it looks mounted on its own, as containers mount single files: mount its "
                   "folder instead); nothing was changed";
        }
#endif
        return withReason("cannot replace it", error.systemError) + "; nothing was changed";
    }
    return error.message;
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
    std::string prefix;
    switch (error.stage) {
    case ErrorStage::None:
        break;
    case ErrorStage::Read:
        prefix = "cannot read " + error.file + ": ";
        break;
    case ErrorStage::Load:
        prefix = "cannot load " + error.file + ": ";
        break;
    case ErrorStage::Save:
        prefix = "cannot save " + error.file + ": ";
        break;
    case ErrorStage::Write:
        prefix = "cannot write " + error.file + ": ";
        break;
    case ErrorStage::List:
        prefix = "The level list cannot be shown: ";
        break;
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
