#pragma once

#include "curveshape.h"
#include "editsession.h"
#include "expdatlayout.h"
#include "levelchanges.h"
#include "result.h"

#include <optional>
#include <string>

// Edits of many levels at once, for the window as for `expdat`: a table
// imported from a spreadsheet and a stretch of the curve shaped. Each is
// first worked out as the session state it would put (with what it would
// change, for a preview), and only then put into the session as one
// unsaved, undoable edit (EditSession::put); nothing is written until Save.
namespace lxe::editor {

// A state's table in the form Save writes it (each experience divided by
// the index, rounded down), or Save's refusal of it.
Result<expdat::LoadedTable> savedForm(const EditState& state, char decimalSeparator);

// What putting `next` into the session would change, each side as Save
// would write it (what a chart of the curve before and after draws).
struct TablePreview {
    EditState next;
    expdat::LoadedTable before;
    expdat::LoadedTable after;
    TableChanges changes;
};
Result<TablePreview> previewOf(const EditSession& session, const EditState& next);

// --- import ------------------------------------------------------------------

// The table of a CSV file as `expdat import` reads one: at most 1 MiB, checked
// row by row before anything is built; a refusal names the file and its line.
Result<expdat::LoadedTable> readCsvFile(const std::string& path, std::optional<char> delimiter);

// What an import of `table` puts into the session: its table and LevelMax,
// the index back to 1, as `expdat import` saves it.
EditState importedState(const expdat::LoadedTable& table);

// The import of a CSV file into the session, worked out and not yet put.
Result<TablePreview> previewImport(const EditSession& session, const std::string& csvPath,
                                   std::optional<char> delimiter = std::nullopt);

// --- shaping the curve ---------------------------------------------------------

// The levels' values as edits, each written as the number-to-text rule
// writes it: what `expdat curve` stores, as `set` stores a typed number.
std::vector<LevelEdit> levelEditsOf(const curve::LevelValues& values, char decimalSeparator);

// A shaping of the session's table (its LevelMax rounded down), its values
// stored as `expdat curve` stores them, worked out and not yet put; the
// refusal names the level at fault and changes nothing.
struct ShapePreview {
    TablePreview table;
    curve::LevelValues values;
};
Result<ShapePreview> previewShape(const EditSession& session, const curve::Shape& shape);

} // namespace lxe::editor
