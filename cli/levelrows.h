#pragma once

#include "expdatlayout.h"
#include "levelchanges.h"
#include "levelcsv.h"
#include "numbertext.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// A loaded table as the window's level list shows it with multiplying index 1,
// and the texts the command line prints from it.
namespace lxe::cli {

// The command line's decimal separator, whatever the locale.
inline constexpr char kDecimalSeparator = kPointSeparator;

// The levels as the list shows them, named here as the commands have always
// named them.
using lxe::ShownLevel;
using lxe::shownLevels;

// `show`'s three forms. The plain and CSV forms carry the levels as the list
// shows them; the JSON form (one line) also names the file.
std::string showText(const expdat::LoadedTable& loaded);
using levelcsv::showCsv;
std::string showJson(const expdat::LoadedTable& loaded, std::string_view file);

// The spreadsheet form that `import` reads back.
using levelcsv::exportCsv;

} // namespace lxe::cli
