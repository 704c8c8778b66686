/*
 * Draws a table's experience curve to a PNG or SVG picture. drawPlot checks the operands, the
 * output name and an optional WxH size, refuses a picture that would replace the table, loads the
 * table and gathers one point per shown level that has an experience. Only then does it open a
 * GuiSession and hand the curve to writeCurve. The session makes a QGuiApplication on the
 * offscreen platform when the process has none, and quiets Qt's runtime-folder note for as long as
 * it lives. Because the session comes after every check, a usage error or a table that fails to
 * load never starts Qt.
 */
#include "commands.h"
#include "curvechart.h"
#include "expdatfile.h"
#include "levelrows.h"
#include "messagetext.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QSize>
#include <QString>
#include <array>

namespace lxe::cli {

namespace {

constexpr QSize kDefaultPlotSize(800, 500);
// Each side of --size is bounded on its own: the width by these widths, the height by these
// heights.
constexpr QSize kMinPlotSize(200, 150);
constexpr QSize kMaxPlotSize(8000, 8000);

// The handler in place before GuiSession installed its own. withoutRuntimeFolderNote passes every
// other message on to it, and ~GuiSession puts it back.
QtMessageHandler previousMessageHandler = nullptr;

// Qt's start-up notes that a server's plain ssh session lacks a runtime
// folder; the painter needs none, so that note would only be noise.
void withoutRuntimeFolderNote(QtMsgType type, const QMessageLogContext& context,
                              const QString& message) {
    // Only a message beginning with this text is dropped.
    if (message.startsWith(QStringLiteral("QStandardPaths: XDG_RUNTIME_DIR not set"))) {
        return;
    }
    if (previousMessageHandler != nullptr) {
        previousMessageHandler(type, context, message);
    }
}

// A QGuiApplication for the painter when the caller has none, on the
// offscreen platform unless one is chosen, so a server needs no display.
class GuiSession {
public:
    // Makes an application only when the process has none. When one already exists, nothing is
    // made, and ready() tells whether that one can paint.
    GuiSession() {
        if (QCoreApplication::instance() == nullptr) {
            // A platform the caller already chose in QT_QPA_PLATFORM is kept.
            if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
                qputenv("QT_QPA_PLATFORM", "offscreen");
            }
            // The handler goes in before the application is made, because the note comes during
            // its start-up.
            previousMessageHandler = qInstallMessageHandler(withoutRuntimeFolderNote);
            // QGuiApplication keeps references to argc and argv, so both are members that outlive
            // app_.
            app_.emplace(argc_, argv_.data());
        }
    }
    // Only a session that made the application destroys it. The earlier handler is restored after
    // the application is gone.
    ~GuiSession() {
        if (app_) {
            app_.reset();
            qInstallMessageHandler(previousMessageHandler);
        }
    }
    GuiSession(const GuiSession&) = delete;
    GuiSession& operator=(const GuiSession&) = delete;

    // True for an application this session made, or for an existing QGuiApplication. False when
    // the process already had a plain QCoreApplication, which cannot paint.
    bool ready() const {
        return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
    }

private:
    int argc_ = 1;
    std::array<char, 7> name_{'e', 'x', 'p', 'd', 'a', 't', '\0'};
    // argv_ points into name_, so name_ must be declared first; the list ends in nullptr, as argv
    // does.
    std::array<char*, 2> argv_{name_.data(), nullptr};
    std::optional<QGuiApplication> app_;
};

// Splits at the first x or X and checks each side against its own bounds. For example, "1024x768"
// gives 1024 by 768, while "1024" (no x) or a side that wholeNumberIn rejects gives none.
std::optional<QSize> plotSizeOf(std::string_view text) {
    const auto x = text.find_first_of("xX");
    if (x == std::string_view::npos) {
        return std::nullopt;
    }
    const auto width = wholeNumberIn(text.substr(0, x), kMinPlotSize.width(), kMaxPlotSize.width());
    const auto height =
        wholeNumberIn(text.substr(x + 1), kMinPlotSize.height(), kMaxPlotSize.height());
    if (!width || !height) {
        return std::nullopt;
    }
    return QSize(*width, *height);
}

} // namespace

int drawPlot(const CommandLine& line, const Io& io) {
    if (line.operands.size() != 1) {
        return io.usageError("expects exactly one FILE");
    }
    const auto target = line.value("--output");
    if (!target) {
        return io.usageError("missing -o OUT.png or -o OUT.svg");
    }
    const QString targetName = QString::fromStdString(*target);
    // Only names ending in .png or .svg, in either letter case, are taken; any other name is a
    // usage error before anything is read.
    if (!targetName.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive) &&
        !targetName.endsWith(QStringLiteral(".svg"), Qt::CaseInsensitive)) {
        return io.usageError("the picture's name must end in .png or .svg, not " + quoted(*target));
    }
    // 800x500 unless --size is given.
    QSize size = kDefaultPlotSize;
    if (const auto sizeText = line.value("--size")) {
        const auto parsed = plotSizeOf(*sizeText);
        if (!parsed) {
            return io.usageError("--size must be WxH from 200x150 to 8000x8000, not " +
                                 quoted(*sizeText));
        }
        size = *parsed;
    }
    const std::string& file = line.operands.front();
    // Checked before loading, so the table is never overwritten by its own picture.
    if (sameFile(file, *target)) {
        return io.usageError("the picture " + quoted(*target) + " would replace " + file);
    }
    const auto loaded = expdat::loadFile(file, kDecimalSeparator);
    if (!loaded) {
        return io.fail(loaded.error().message);
    }

    Curve curve;
    curve.title = "Experience per level: " + file;
    curve.levelMax = loaded.value().levelMax;
    curve.logarithmic = line.has("--log");
    // Levels without an experience are left out, so the count told at the end can be below
    // levelMax.
    for (const ShownLevel& level : shownLevels(loaded.value())) {
        if (level.experience) {
            curve.points.push_back({level.record, *level.experience});
        }
    }

    // Made only after every check has passed and the table has loaded.
    const GuiSession gui;
    if (!gui.ready()) {
        return io.fail("cannot draw " + *target + ": the painter needs a graphical application");
    }
    if (auto written = writeCurve(curve, size, *target); !written) {
        return io.fail(written.error().message);
    }
    io.out << file << ": curve of " << curve.points.size() << " levels drawn to " << *target << " ("
           << size.width() << "x" << size.height() << ")\n";
    return kExitOk;
}

} // namespace lxe::cli
