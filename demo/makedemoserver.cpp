// Lays out a demo game server for trying the editor: SERVER/Script/Exp.dat
// with Level Max 150 and a rising experience curve, written by the editor's
// own encoder, and PROGRAM_FOLDER/config.cfg pointing at it. An Exp.dat that
// is already there is kept, so edits made in the editor survive a restart.
//
//   make-demo-server SERVER PROGRAM_FOLDER
#include "expdatfile.h"
#include "expdatlayout.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cmath>
#include <cstdio>

namespace {

constexpr int kDemoLevelMax = 150;

lxe::LevelTable demoTable() {
    lxe::LevelTable table{};
    for (int level = 1; level <= kDemoLevelMax; ++level) {
        auto& record = table[static_cast<std::size_t>(level)];
        record.Level = static_cast<std::int16_t>(level);
        record.LevelCode = static_cast<std::int16_t>(level);
        // Gentle at first, steep towards the top, rounded to tens.
        record.Xp = std::round((120.0 * std::pow(level, 2.35) + 400.0 * level) / 10.0) * 10.0;
    }
    return table;
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    return lxe::expdat::writeFileAtomically(path.toStdString(), bytes).ok();
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make-demo-server SERVER PROGRAM_FOLDER\n");
        return 2;
    }
    const QString server = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
    const QString programFolder = QString::fromLocal8Bit(argv[2]);
    const QString expDat = server + QStringLiteral("/Script/Exp.dat");

    if (!QFile::exists(expDat)) {
        if (!QDir().mkpath(server + QStringLiteral("/Script"))) {
            std::fprintf(stderr, "cannot create %s/Script\n", qPrintable(server));
            return 1;
        }
        const auto bytes = lxe::expdat::encodeFile(demoTable(), kDemoLevelMax, 1, '.');
        if (!bytes ||
            !writeFile(expDat, QByteArray(bytes.value().data(),
                                          static_cast<qsizetype>(bytes.value().size())))) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(expDat));
            return 1;
        }
    }
    const QByteArray config = "; demo server made by make-demo-server\r\n"
                              "server path = " +
                              server.toUtf8() + "\r\nlangue = en\r\n";
    if (!writeFile(programFolder + QStringLiteral("/config.cfg"), config)) {
        std::fprintf(stderr, "cannot write %s/config.cfg\n", qPrintable(programFolder));
        return 1;
    }
    return 0;
}
