#include "utf8text.h"

#include "commandline.h"
#include "messagetext.h"
#include "pathtext.h"

#include <cerrno>

namespace lxe::cli {

namespace {

std::string shown(std::string_view text, bool name) {
    std::string out;
    out.reserve(text.size());
    const auto escape = [&](unsigned char byte) {
        out += "\\x";
        appendHexDigits(out, byte);
    };
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = utf8Length(text, i);
        if (length == 0) {
            escape(static_cast<unsigned char>(text[i]));
            ++i;
            continue;
        }
        if (breaksOrReorders(text, i, length) || (name && text[i] == '\\')) {
            for (std::size_t k = 0; k < length; ++k) {
                escape(static_cast<unsigned char>(text[i + k]));
            }
        } else {
            out += text.substr(i, length);
        }
        i += length;
    }
    return out;
}

} // namespace

std::string shownText(std::string_view text) {
    return shown(text, false);
}

std::string shownName(std::string_view name) {
    // Where a backslash separates folders it is in no name: it stays as it
    // is, and the names (UTF-16 made UTF-8) hold no other byte to tell apart
    // from it. Elsewhere it is a letter of a name, escaped as one.
    return shown(name, !files::isSeparator('\\'));
}

namespace {

// What the operator of the command line can do about a refused save, where
// one of its options or the folder's permissions is the answer.
std::string adviceFor(const Error& error, bool windows) {
    const bool permission = error.systemError == EACCES || error.systemError == EPERM;
    switch (error.code) {
    case ErrorCode::Locked:
        return " (--wait SECONDS waits longer for it)";
    case ErrorCode::CannotKeepVersion:
        return permission ? " (the user saving needs write permission on that folder)"
                          : " (--history 0 saves without keeping the old file as a version)";
    case ErrorCode::CannotBackUp:
        if (!permission) {
            return "";
        }
        return windows ? " (the user saving needs write permission on the file's folder: save "
                         "as a user who has it, or from a prompt run as administrator)"
                       : " (the user saving needs write permission on the file's folder: save "
                         "as its owner or as root)";
    case ErrorCode::FinalLevel:
    case ErrorCode::AboveFinalLevel:
        // Raising LevelMax past the level lets it carry experience.
        return error.stage == ErrorStage::Edit
                   ? "; raise LevelMax first with \"" + std::string(kProgram) + " levelmax " +
                         shownName(error.file) + " " + std::to_string(error.record + 1) + "\""
                   : "";
    default:
        return "";
    }
}

// The words of a CSV file that is not UTF-8 with Windows' converter for
// iconv, which Windows does not have.
std::string withWindowsConverter(std::string message, ErrorCode code) {
    if (code != ErrorCode::CsvUtf32 && code != ErrorCode::CsvUtf16 &&
        code != ErrorCode::CsvNulByte && code != ErrorCode::CsvNotUtf8) {
        return message;
    }
    constexpr std::string_view kIconv = "with " LXE_ICONV_TO_UTF8;
    constexpr std::string_view kFromUtf16 = LXE_ICONV_FROM_UTF16;
    const std::size_t at = message.rfind(kIconv);
    if (at == std::string::npos) {
        return message;
    }
    std::size_t length = kIconv.size();
    if (std::string_view(message).substr(at + length).starts_with(kFromUtf16)) {
        length += kFromUtf16.size();
    }
    return message.replace(at, length, "in Notepad (File > Save as, Encoding UTF-8)");
}

} // namespace

std::string shownMessage(const Error& error, bool windows) {
    Error shownParts = error;
    shownParts.file = shownName(error.file);
    if (error.code == ErrorCode::CannotBackUp || error.code == ErrorCode::CannotKeepVersion ||
        error.code == ErrorCode::ExportReplacesSource || error.code == ErrorCode::ExportOverTable ||
        error.code == ErrorCode::ExportOverDamagedTable) {
        shownParts.value = shownName(error.value);
    }
    if (error.code == ErrorCode::ExportReplacesSource) {
        shownParts.text = shownName(error.text);
    }
    std::string message = describe(shownParts);
    if (windows) {
        message = withWindowsConverter(std::move(message), error.code);
    }
    message += adviceFor(error, windows);
    // An edit or an import refused stops the command before it writes.
    if (error.stage == ErrorStage::Edit || error.stage == ErrorStage::Import) {
        if (!message.ends_with('.')) {
            message += '.';
        }
        message += " Nothing was written.";
    }
    return message;
}

} // namespace lxe::cli
