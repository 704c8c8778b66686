// The command line's help, its man page and its option table must not drift
// apart: every option the parser takes is told in both.

#include "commandline.h"
#include "expdatcli.h"

#include <QFile>
#include <QTest>

using namespace lxe::cli;

class TestExpdatHelp : public QObject {
    Q_OBJECT

private slots:
    void everyOptionIsDocumented_data();
    void everyOptionIsDocumented();
    void saveNoteOnlyForCommandsThatSave();
};

namespace {

QString manPage() {
    QFile file(QStringLiteral(EXPDAT_MAN_PAGE));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// How groff source writes an option: every "-" as "\-".
QString inRoff(std::string_view option) {
    return QString::fromLatin1(option.data(), static_cast<qsizetype>(option.size()))
        .replace(QLatin1Char('-'), QStringLiteral("\\-"));
}

} // namespace

void TestExpdatHelp::everyOptionIsDocumented_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("option");
    for (const Command& command : commands()) {
        const QString name = QString::fromLatin1(command.name.data(), command.name.size());
        QTest::newRow(qPrintable(name)) << name << QString();
        for (const OptionRule& rule : optionsOf(command)) {
            for (const std::string_view spelling : {rule.name, rule.alias}) {
                if (!spelling.empty()) {
                    const QString option = QString::fromLatin1(spelling.data(), spelling.size());
                    QTest::newRow(qPrintable(name + QLatin1Char(' ') + option)) << name << option;
                }
            }
        }
    }
}

void TestExpdatHelp::everyOptionIsDocumented() {
    QFETCH(QString, command);
    QFETCH(QString, option);
    const auto help = commandHelp(command.toStdString());
    QVERIFY(help.has_value());
    const QString page = manPage();
    QVERIFY2(!page.isEmpty(), EXPDAT_MAN_PAGE);
    if (option.isEmpty()) {
        QVERIFY2(QString::fromStdString(programHelp()).contains(command), qPrintable(command));
        QVERIFY2(page.contains(QStringLiteral(".BI \"") + command), qPrintable(command));
        return;
    }
    QVERIFY2(QString::fromStdString(*help).contains(option), qPrintable(option));
    QVERIFY2(page.contains(inRoff(option.toStdString())), qPrintable(option));
}

void TestExpdatHelp::saveNoteOnlyForCommandsThatSave() {
    for (const Command& command : commands()) {
        const std::string help = *commandHelp(command.name);
        QCOMPARE(help.find("FILE.sav") != std::string::npos, command.saves);
    }
}

QTEST_GUILESS_MAIN(TestExpdatHelp)
#include "tst_expdathelp.moc"
