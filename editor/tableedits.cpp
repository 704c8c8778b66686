#include "tableedits.h"

#include "expdatfile.h"
#include "levelcsv.h"

namespace lxe::editor {

Result<expdat::LoadedTable> savedForm(const EditState& state, char decimalSeparator) {
    const auto bytes =
        expdat::encodeFile(state.table, state.levelMax, state.index, decimalSeparator);
    if (!bytes) {
        return bytes.error();
    }
    return expdat::decodeFile(bytes.value(), decimalSeparator);
}

Result<TablePreview> previewOf(const EditSession& session, const EditState& next) {
    if (!session.hasTable()) {
        Error error(ErrorCode::NoTable);
        return finished(std::move(error));
    }
    const auto before = savedForm(session.state(), session.decimalSeparator());
    if (!before) {
        return before.error();
    }
    const auto after = savedForm(next, session.decimalSeparator());
    if (!after) {
        return after.error();
    }
    return TablePreview{next, tableChanges(before.value(), after.value())};
}

Result<expdat::LoadedTable> readCsvFile(const std::string& path, std::optional<char> delimiter) {
    const auto bytes = expdat::readFile(path);
    if (!bytes) {
        return bytes.error();
    }
    return levelcsv::csvFileTable(bytes.value(), delimiter, path);
}

EditState importedState(const expdat::LoadedTable& table) {
    return EditState{table.table, static_cast<double>(table.levelMax), 1.0};
}

Result<TablePreview> previewImport(const EditSession& session, const std::string& csvPath,
                                   std::optional<char> delimiter) {
    const auto table = readCsvFile(csvPath, delimiter);
    if (!table) {
        return table.error();
    }
    return previewOf(session, importedState(table.value()));
}

} // namespace lxe::editor
