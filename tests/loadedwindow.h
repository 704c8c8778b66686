#pragma once

// The window as the window tests start it: on a server folder of its own.

#include "form1.h"
#include "testbytes.h"
#include "testfiles.h"

#include <QByteArray>
#include <QDir>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

namespace testwindow {

// The window started on a server folder with a 150-level Exp.dat, its
// config.cfg naming that server (and holding `moreConfig`), reporting into
// `messages` rather than message boxes, and Exp.dat loaded (Reload).
struct LoadedWindow {
    enum class Shown { Yes, No };

    explicit LoadedWindow(const QByteArray& moreConfig = {}, Shown shown = Shown::Yes)
        : file(dir.filePath(QStringLiteral("server/Script/Exp.dat")))
        , form(dir.filePath(QStringLiteral("program"))) {
        if (!QDir(dir.path()).mkpath(QStringLiteral("program")) ||
            !QDir(dir.path()).mkpath(QStringLiteral("server/Script"))) {
            return;
        }
        testfiles::writeAll(dir.filePath(QStringLiteral("program/config.cfg")),
                            "server path = " + dir.filePath(QStringLiteral("server/")).toUtf8() +
                                "\r\n" + moreConfig);
        testfiles::writeAll(file, testfiles::toQt(testbytes::simpleFile(150)));
        form.setReporter([this](const QString& message) { messages << message; });
        form.Form_Load();
        if (shown == Shown::Yes) {
            form.show();
            if (!QTest::qWaitForWindowExposed(&form)) {
                return;
            }
        }
        form.Command3_Click();
        ready = true;
    }

    QString reported() const { return messages.join(QLatin1Char('\n')); }

    QTemporaryDir dir;
    QString file; // the server's Exp.dat
    QStringList messages;
    lxe::app::Form1 form;
    bool ready = false;
};

} // namespace testwindow
