// The window's own figures: a whole Reload and a spin-button click through
// Form1 on a 250-level Exp.dat, and the start of the program until its window
// is shown beside a bare Qt window of the same size (each a new process of
// lxe_window_probe). printWindowMemory() adds the peak resident memory of the
// editor after loading 250 levels beside the bare window's.

#include "benchdata.h"
#include "form1.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>

namespace {

using namespace lxe;

// A program folder whose config.cfg points at a server holding the 250-level file.
class DemoServer {
public:
    DemoServer() {
        QDir(dir_.path()).mkpath(QStringLiteral("server/Script"));
        QFile expDat(dir_.filePath(QStringLiteral("server/Script/Exp.dat")));
        const auto& bytes = bench::file250();
        if (expDat.open(QIODevice::WriteOnly)) {
            expDat.write(bytes.data(), static_cast<qint64>(bytes.size()));
        }
        QFile config(dir_.filePath(QStringLiteral("config.cfg")));
        if (config.open(QIODevice::WriteOnly)) {
            config.write("server path = " + dir_.filePath(QStringLiteral("server")).toUtf8() +
                         "\r\nlangue = en\r\n");
        }
    }
    QString programFolder() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
};

const DemoServer& demoServer() {
    static const DemoServer server;
    return server;
}

std::unique_ptr<app::Form1> loadedForm(benchmark::State& state) {
    auto form = std::make_unique<app::Form1>(demoServer().programFolder());
    form->setReporter(
        [&state](const QString& message) { state.SkipWithError(qPrintable(message)); });
    form->Form_Load();
    form->show();
    form->Command3_Click();
    QCoreApplication::processEvents();
    return form;
}

void BM_Reload250(benchmark::State& state) {
    auto form = loadedForm(state);
    for (auto _ : state) {
        form->Command3_Click();
        QCoreApplication::processEvents(); // the list is laid out and painted
    }
}
BENCHMARK(BM_Reload250)->Name("Reload250")->Unit(benchmark::kMicrosecond);

void BM_SpinClickThroughWindow(benchmark::State& state) {
    auto form = loadedForm(state);
    std::int16_t button = 0; // "<" then ">" on Level Max: 250, 249, 250, ...
    for (auto _ : state) {
        form->Command2_Click(button);
        QCoreApplication::processEvents();
        button = static_cast<std::int16_t>(1 - button);
    }
}
BENCHMARK(BM_SpinClickThroughWindow)->Name("SpinClickWindow250")->Unit(benchmark::kMicrosecond);

QString probePath() {
    return QStringLiteral(LXE_WINDOW_PROBE);
}

// Runs the probe once; its peak resident memory in KiB, or -1.
long runProbe(const QStringList& arguments) {
    QProcess probe;
    probe.start(probePath(), arguments);
    if (!probe.waitForFinished(30000) || probe.exitCode() != 0) {
        return -1;
    }
    return probe.readAllStandardOutput().trimmed().toLong();
}

void BM_Startup(benchmark::State& state, const QStringList& arguments) {
    for (auto _ : state) {
        if (runProbe(arguments) < 0) {
            state.SkipWithError("lxe_window_probe failed");
            break;
        }
    }
}
BENCHMARK_CAPTURE(BM_Startup, editor,
                  QStringList{QStringLiteral("editor"), demoServer().programFolder()})
    ->Name("StartupEditor")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Startup, bare, QStringList{QStringLiteral("bare")})
    ->Name("StartupBare")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Startup, bareText, QStringList{QStringLiteral("bare-text")})
    ->Name("StartupBareText")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

namespace lxe::bench {

void printWindowMemory() {
    constexpr int kRuns = 5;
    long editor = 0;
    long bare = 0;
    long bareText = 0;
    for (int i = 0; i < kRuns; ++i) {
        const long loaded = runProbe({QStringLiteral("editor-load"), demoServer().programFolder()});
        const long plain = runProbe({QStringLiteral("bare")});
        const long withText = runProbe({QStringLiteral("bare-text")});
        if (loaded < 0 || plain < 0 || withText < 0) {
            std::printf("\nPeak memory: lxe_window_probe failed\n");
            return;
        }
        editor = std::max(editor, loaded);
        bare = std::max(bare, plain);
        bareText = std::max(bareText, withText);
    }
    const auto row = [editor](const char* floorName, long floor, const char* goal) {
        std::printf("| peak resident memory: editor with 250 levels loaded / %s | %.1f MiB | "
                    "%.1f MiB | %.2fx | %s |\n",
                    floorName, editor / 1024.0, floor / 1024.0, static_cast<double>(editor) / floor,
                    goal);
    };
    row("bare window", bare, "within 1.1x");
    row("bare window with one label (fonts set up)", bareText, "-");
}

} // namespace lxe::bench
