/*
 * Draws the plot command's picture. The command line is checked first: at least one FILE, an -o
 * target ending in .png or .svg, an optional --size WxH, either no --label or one per FILE, and no
 * FILE that is the target itself. Each FILE is then read and decoded into one series of a Curve,
 * whose title collects the files' shown names. Only after that is a graphical application opened,
 * and only if none exists, and writeCurve paints into it. The closing message reuses the name list
 * from the title.
 */
#include "plotcommand.h"

#include "commands.h"
#include "curvechart.h"
#include "expdatfile.h"
#include "levelrows.h"
#include "messagetext.h"
#include "utf8text.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QSize>
#include <QString>
#include <array>

namespace lxe::cli {

namespace {

constexpr QSize kDefaultPlotSize(800, 500);
// These are the bounds plotSizeOf passes to wholeNumberIn for each side; the --size usage message
// quotes the same numbers, so change both together.
constexpr QSize kMinPlotSize(200, 150);
constexpr QSize kMaxPlotSize(8000, 8000);

// Holds the handler that was installed before GuiSession put in the filter. The filter passes
// every other message on to it, and the destructor puts it back.
QtMessageHandler previousMessageHandler = nullptr;

// Qt's start-up notes that a server's plain ssh session lacks a runtime
// folder; the painter needs none, so that note would only be noise.
void withoutRuntimeFolderNote(QtMsgType type, const QMessageLogContext& context,
                              const QString& message) {
    // The match is on the prefix only, so the rest of Qt's note may vary and still be dropped.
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
    GuiSession() {
        if (QCoreApplication::instance() == nullptr) {
            // Qt picks the platform when the application is constructed, so the variable must be
            // set before the emplace below. An explicit choice by the user is left alone.
            if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
                qputenv("QT_QPA_PLATFORM", "offscreen");
            }
            // The filter goes in before the application exists because the note is printed during
            // its start-up.
            previousMessageHandler = qInstallMessageHandler(withoutRuntimeFolderNote);
            app_.emplace(argc_, argv_.data());
        }
    }
    ~GuiSession() {
        if (app_) {
            // The application is destroyed before the old handler returns, so messages printed
            // while it closes are still filtered.
            app_.reset();
            qInstallMessageHandler(previousMessageHandler);
        }
    }
    GuiSession(const GuiSession&) = delete;
    GuiSession& operator=(const GuiSession&) = delete;

    bool ready() const {
        // This is also true when the caller already had a QGuiApplication. It is false when the
        // caller has only a QCoreApplication, since the cast then fails.
        return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
    }

private:
    // Qt requires argc and argv to stay valid while the application lives. These members are
    // declared before app_, so they are destroyed after it.
    int argc_ = 1;
    std::array<char, 7> name_{'e', 'x', 'p', 'd', 'a', 't', '\0'};
    std::array<char*, 2> argv_{name_.data(), nullptr};
    std::optional<QGuiApplication> app_;
};

std::optional<QSize> plotSizeOf(std::string_view text) {
    // The text is split at the first x or X: "1024x768" gives width "1024" and height "768". Text
    // with no x is refused.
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
    if (line.operands.empty()) {
        return io.usageError("expects at least one FILE");
    }
    const auto target = line.value("--output");
    if (!target) {
        return io.usageError("missing -o OUT.png or -o OUT.svg");
    }
    const QString targetName = QString::fromStdString(*target);
    if (!targetName.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive) &&
        !targetName.endsWith(QStringLiteral(".svg"), Qt::CaseInsensitive)) {
        return io.usageError("the picture's name must end in .png or .svg, not " +
                             quoted(shownName(*target)));
    }
    QSize size = kDefaultPlotSize;
    if (const auto sizeText = line.value("--size")) {
        const auto parsed = plotSizeOf(*sizeText);
        if (!parsed) {
            return io.usageError("--size must be WxH from 200x150 to 8000x8000, not " +
                                 quoted(*sizeText));
        }
        size = *parsed;
    }
    const std::vector<std::string> labels = line.valuesOf("--label");
    // The labels must be absent or one per FILE; for example, 3 files with 2 labels are refused.
    if (!labels.empty() && labels.size() != line.operands.size()) {
        return io.usageError(
            "--label names each FILE in turn: " + std::to_string(line.operands.size()) +
            " FILE(s), " + std::to_string(labels.size()) + " label(s)");
    }
    for (const std::string& file : line.operands) {
        // This refuses an -o that names one of the inputs, before anything is read or written.
        if (sameFile(file, *target)) {
            return io.usageError("the picture " + quoted(shownName(*target)) + " would replace " +
                                 shownName(file));
        }
    }

    Curve curve;
    curve.title = "Experience per level: ";
    curve.logarithmic = line.has("--log");
    curve.legend = !labels.empty();
    for (std::size_t i = 0; i < line.operands.size(); ++i) {
        const std::string& file = line.operands[i];
        // FILE@N and FILE@-K name versions of FILE's history, as for diff.
        const auto read = readOperand(file, io, false);
        if (!read) {
            return io.fail(read.error());
        }
        const auto loaded = expdat::decodeFile(read.value().bytes, kDecimalSeparator);
        if (!loaded) {
            return io.fail(atStage(loaded.error(), ErrorStage::Load, read.value().path));
        }
        // The picture shows names as the terminal does: no control character
        // reaches the SVG, and a name reads back to its bytes.
        curve.title += (i == 0                          ? ""
                        : i + 1 == line.operands.size() ? " and "
                                                        : ", ") +
                       shownName(file);
        curve.series.push_back(
            tableSeries(labels.empty() ? shownName(file) : shownText(labels[i]), loaded.value()));
    }

    // The session is made only after every FILE has loaded, so a read error never starts Qt. It
    // lives until the return, which covers writeCurve.
    const GuiSession gui;
    if (!gui.ready()) {
        return io.fail("cannot draw " + shownName(*target) +
                       ": the painter needs a graphical application");
    }
    if (auto written = writeCurve(curve, size, *target); !written) {
        return io.fail(written.error());
    }
    const std::string dimensions =
        " (" + std::to_string(size.width()) + "x" + std::to_string(size.height()) + ")";
    if (curve.series.size() == 1) {
        io.say(shownName(line.operands.front()) + ": curve of " +
               std::to_string(curve.series.front().points.size()) + " levels drawn to " +
               shownName(*target) + dimensions);
        return kExitOk;
    }
    std::string counts;
    for (std::size_t i = 0; i < curve.series.size(); ++i) {
        counts += (i == 0                         ? ""
                   : i + 1 == curve.series.size() ? " and "
                                                  : ", ") +
                  std::to_string(curve.series[i].points.size());
    }
    // find returns the first ": ", which lies in the fixed prefix even when a file name holds one.
    // The substring is therefore just the joined names.
    io.say(curve.title.substr(curve.title.find(": ") + 2) + ": " +
           std::to_string(curve.series.size()) + " curves of " + counts + " levels drawn to " +
           shownName(*target) + dimensions);
    return kExitOk;
}

} // namespace lxe::cli
