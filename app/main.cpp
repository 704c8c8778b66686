#include "form1.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    // Lets the desktop match the window to its desktop entry (on Wayland too).
    QGuiApplication::setDesktopFileName(QStringLiteral(LXE_APP_ID));
    // What the first frame shows is made before it; the hidden level editor
    // panel right after it.
    lxe::app::Form1 window(QCoreApplication::applicationDirPath(), nullptr,
                           lxe::app::Form1::PanelTiming::AfterFirstFrame);
    window.Form_Load();
    window.show();
    return QApplication::exec();
}
