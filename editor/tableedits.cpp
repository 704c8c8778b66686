/*
 * Works out edits of many levels before they go into an EditSession: a CSV import or a curve
 * shaping becomes a candidate EditState. previewOf runs both the session's current state and that
 * candidate through Save's encoding and back through decoding, so the before and after tables, and
 * the changes between them, are what Save would write. Every step works on copies, and any refusal
 * from encoding, reading the CSV, shaping or storing is passed on unchanged with the session
 * untouched.
 */
#include "tableedits.h"

#include "expdatfile.h"
#include "levelcsv.h"
#include "numbertext.h"

namespace lxe::editor {

// Encodes and then decodes, so the result holds Save's scaled values rather than the raw state; an
// encoding refusal is returned before any decoding is tried.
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
    // Both sides go through savedForm, so two raw values that Save writes the same (105 and 109
    // with index 10 both give 10) show as no change.
    const auto before = savedForm(session.state(), session.decimalSeparator());
    if (!before) {
        return before.error();
    }
    const auto after = savedForm(next, session.decimalSeparator());
    if (!after) {
        return after.error();
    }
    return TablePreview{next, before.value(), after.value(),
                        tableChanges(before.value(), after.value())};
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

std::vector<LevelEdit> levelEditsOf(const curve::LevelValues& values, char decimalSeparator) {
    std::vector<LevelEdit> edits;
    edits.reserve(values.size());
    for (const curve::LevelValue& value : values) {
        edits.push_back({value.level, formatNumber(value.experience, decimalSeparator)});
    }
    return edits;
}

Result<ShapePreview> previewShape(const EditSession& session, const curve::Shape& shape) {
    if (!session.hasTable()) {
        Error error(ErrorCode::NoTable);
        return finished(std::move(error));
    }
    const expdat::LoadedTable current{session.table(), session.levelMax()};
    auto values = curve::shapeValues(shape, current);
    if (!values) {
        return values.error();
    }
    // The edits go onto a copy of the session's state, so a refusal from storeLevelEdits, which
    // stores all or none, leaves the session as it was.
    EditState next = session.state();
    const char separator = session.decimalSeparator();
    if (auto stored = storeLevelEdits(next.table, current.levelMax,
                                      levelEditsOf(values.value(), separator), separator);
        !stored) {
        return stored.error();
    }
    auto preview = previewOf(session, next);
    if (!preview) {
        return preview.error();
    }
    // The values are moved out only once the preview has succeeded, and they are returned with it
    // so the caller can show which level got which value.
    return ShapePreview{std::move(preview).value(), std::move(values).value()};
}

} // namespace lxe::editor
