#include "tableexport.h"

#include "expdatfile.h"
#include "levelcsv.h"

#include <cerrno>
#include <cstdint>

namespace lxe::editor {

namespace {

// Whether bytes start as every Exp.dat does: after the record count, 5
// fields of 260 bytes each.
bool looksLikeTableHeader(const expdat::Bytes& bytes) {
    const auto word = [&](std::size_t at) {
        std::uint32_t value = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + k]))
                     << (8 * k);
        }
        return value;
    };
    return bytes.size() >= expdat::kHeaderSize && word(4) == expdat::kFieldCount &&
           word(8) == expdat::kRecordSize;
}

// Why `target` may not receive an export; nothing when it may.
Result<void> exportRefusal(const std::string& target, char decimalSeparator) {
    const auto bytes = expdat::readFile(target);
    if (!bytes) {
        const Error& error = bytes.error();
        const bool absent = error.code == ErrorCode::CannotRead && error.systemError == ENOENT;
        // Larger than any Exp.dat: it holds no table.
        if (absent || error.code == ErrorCode::TooLarge) {
            return {};
        }
        return atStage(error, ErrorStage::ExportTarget, target);
    }
    if (const auto table = expdat::decodeFile(bytes.value(), decimalSeparator)) {
        Error error(ErrorCode::ExportOverTable);
        error.value = target;
        error.levelMax = table.value().levelMax;
        return finished(std::move(error));
    }
    // A damaged table still starts with a table's header: it may be the only
    // copy of one, to be mended rather than replaced by CSV text.
    if (looksLikeTableHeader(bytes.value())) {
        Error error(ErrorCode::ExportOverDamagedTable);
        error.value = target;
        return finished(std::move(error));
    }
    return {};
}

} // namespace

Result<void> checkExportSource(const std::string& source, const std::string& target) {
    if (files::sameFile(source, target)) {
        Error error(ErrorCode::ExportReplacesSource);
        error.value = target;
        error.text = source;
        return finished(std::move(error));
    }
    return {};
}

Result<files::FileInFolder> openExportTarget(const std::string& target, char decimalSeparator) {
    // The folder is resolved once, before anything is read: the CSV goes
    // into that folder whatever its path names by the time it is written.
    auto folder = files::openParentFolder(target);
    if (!folder) {
        return atStage(folder.error(), ErrorStage::Write, target);
    }
    if (auto refused = exportRefusal(target, decimalSeparator); !refused) {
        return refused.error();
    }
    return folder;
}

Result<void> writeExport(const files::FileInFolder& out, const std::string& target,
                         const expdat::LoadedTable& table) {
    const std::string csv = levelcsv::exportCsv(table);
    if (auto written = files::writeFileAtomically(out.folder, out.name, csv); !written) {
        return atStage(written.error(), ErrorStage::Write, target);
    }
    return {};
}

Result<expdat::LoadedTable> exportTable(const std::string& source, const std::string& target,
                                        char decimalSeparator,
                                        const std::function<Result<expdat::LoadedTable>()>& table) {
    if (auto distinct = checkExportSource(source, target); !distinct) {
        return distinct.error();
    }
    const auto out = openExportTarget(target, decimalSeparator);
    if (!out) {
        return out.error();
    }
    auto exported = table();
    if (!exported) {
        return exported.error();
    }
    if (auto written = writeExport(out.value(), target, exported.value()); !written) {
        return written.error();
    }
    return exported;
}

Result<expdat::LoadedTable> exportFile(const std::string& source, const std::string& target,
                                       char decimalSeparator) {
    return exportTable(source, target, decimalSeparator,
                       [&] { return expdat::loadFile(source, decimalSeparator); });
}

} // namespace lxe::editor
