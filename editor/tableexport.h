#pragma once

#include "expdatlayout.h"
#include "fileaccess.h"
#include "result.h"

#include <functional>
#include <string>

// Exporting a table as CSV, as `expdat export` does for the command line and
// the window alike: never over the table exported, never over a file that
// holds an Exp.dat table (another server's, a .sav, a kept version) or may
// be the only copy of a damaged one.
namespace lxe::editor {

// Refused (ErrorCode::ExportReplacesSource) when `target` is the file
// `source` names, through whatever path.
Result<void> checkExportSource(const std::string& source, const std::string& target);

// The folder of `target`, resolved once for the write, when `target` may
// receive an export: absent, or holding no table. A file that loads as a
// table (ErrorCode::ExportOverTable) or starts with a table's header
// (ErrorCode::ExportOverDamagedTable) is refused; one that cannot be read to
// tell is refused with its read error at the stage ExportTarget.
Result<files::FileInFolder> openExportTarget(const std::string& target, char decimalSeparator);

// Writes the table's CSV form (levelcsv::exportCsv) into the folder held,
// through a temporary file renamed over the target: a failed export leaves
// it as it was. Errors are at the stage Write of `target`.
Result<void> writeExport(const files::FileInFolder& out, const std::string& target,
                         const expdat::LoadedTable& table);

// An export of the table `table` gives, taken from `source` (its own file, or
// the editor's table of it), to `target`: the checks above in that order, the
// table asked for only once the target is held, the CSV written; gives the
// table written.
Result<expdat::LoadedTable> exportTable(const std::string& source, const std::string& target,
                                        char decimalSeparator,
                                        const std::function<Result<expdat::LoadedTable>()>& table);

// `expdat export SOURCE --csv TARGET` whole: exportTable with the table loaded
// from `source` as it is on disk.
Result<expdat::LoadedTable> exportFile(const std::string& source, const std::string& target,
                                       char decimalSeparator);

} // namespace lxe::editor
