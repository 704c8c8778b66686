#pragma once

// Runs the expdat command line in the test's own process, as the program's
// main does, and keeps what it printed.

#include "expdatcli.h"

#include <QString>
#include <QStringList>
#include <sstream>
#include <string>
#include <vector>

namespace clirun {

struct CliRun {
    int code = -1;
    QString out;
    QString err;
};

inline CliRun runCli(const QStringList& args) {
    std::vector<std::string> argv;
    for (const QString& arg : args) {
        argv.push_back(arg.toStdString());
    }
    std::ostringstream out;
    std::ostringstream err;
    CliRun result;
    result.code = lxe::cli::run(argv, out, err);
    result.out = QString::fromStdString(out.str());
    result.err = QString::fromStdString(err.str());
    return result;
}

} // namespace clirun
