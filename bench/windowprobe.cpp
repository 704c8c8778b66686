// lxe_window_probe: starts a window, shows it and quits, for the start-up and
// memory figures of lxe_start_ratios.
//
//   lxe_window_probe bare              a bare QWidget of the editor's size
//   lxe_window_probe bare-text         the same with one line of text on it
//   lxe_window_probe editor FOLDER     the editor, config.cfg read from FOLDER
//   lxe_window_probe editor-load FOLDER  the editor, then a Reload
//
// Prints the peak resident memory in KiB once the window is shown (and, for
// editor-load, the table loaded).
#include "form1.h"

#include <QApplication>
#include <QLabel>
#include <QWidget>
#include <QWindow>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

namespace {

// The peak resident memory of this program, from VmHWM: unlike getrusage's
// ru_maxrss, which keeps the high-water mark of the process that started this
// one across exec, it counts this program alone.
long peakResidentKiB() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::stol(line.substr(6));
        }
    }
    return -1;
}

void waitUntilExposed(QWidget& widget) {
    widget.show();
    while (widget.windowHandle() == nullptr || !widget.windowHandle()->isExposed()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    QCoreApplication::processEvents();
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: lxe_window_probe bare | bare-text | editor FOLDER | "
                             "editor-load FOLDER\n");
        return 2;
    }
    const bool withText = std::strcmp(argv[1], "bare-text") == 0;
    const bool bare = withText || std::strcmp(argv[1], "bare") == 0;
    const bool load = std::strcmp(argv[1], "editor-load") == 0;
    if (!bare && argc < 3) {
        return 2;
    }
    QApplication application(argc, argv);
    std::unique_ptr<QWidget> window;
    if (bare) {
        window = std::make_unique<QWidget>();
        window->setFixedSize(470, 352);
        if (withText) {
            // Text on the window makes Qt set up its fonts, which every window
            // with a caption or label pays for once.
            (new QLabel(QStringLiteral("Level et XP Editeur"), window.get()))->move(5, 306);
        }
        waitUntilExposed(*window);
    } else {
        auto form = std::make_unique<lxe::app::Form1>(QString::fromLocal8Bit(argv[2]));
        form->setReporter(
            [](const QString& message) { std::fprintf(stderr, "%s\n", qPrintable(message)); });
        form->Form_Load();
        waitUntilExposed(*form);
        if (load) {
            form->Command3_Click();
            QCoreApplication::processEvents();
        }
        window = std::move(form);
    }
    std::printf("%ld\n", peakResidentKiB());
    return 0;
}
