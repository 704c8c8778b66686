// `expdat plot` where this build has no plot program: the drawing needs Qt's
// painter, which a build without Qt (expdat.exe for Windows) does not have.

#include "commands.h"

#include <string>

namespace lxe::cli {

std::string_view plotUnavailable() {
    return "plot is not available in this build of expdat: drawing needs Qt, which it was "
           "built without. Draw the curves with the expdat of the Linux package, or chart the "
           "levels that \"expdat show --csv\" prints in a spreadsheet";
}

int runPlot(const CommandLine&, const Io& io) {
    return io.fail(std::string(plotUnavailable()));
}

} // namespace lxe::cli
