// lxe_bare_window: the start-up and memory floor of lxe_start_ratios. A
// 470 x 352 Qt Widgets window showing one QLabel in the editor's caption font
// (Liberation Sans, 8.25 pt, set on the window as the editor sets it), built
// from this file alone: it links Qt6::Widgets and nothing of the project, so
// it pays for starting Qt, its platform plugin, its style and one font, and
// for nothing the editor itself does.
#include <QApplication>
#include <QFont>
#include <QLabel>
#include <QWidget>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("lxe_bare_window"));
    window.setFixedSize(470, 352);
    QFont font(QStringLiteral("Liberation Sans"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(8.25);
    window.setFont(font);
    QLabel label(QStringLiteral("Level and XP Editor"), &window);
    label.setGeometry(5, 306, 460, 24);
    window.show();
    return QApplication::exec();
}
