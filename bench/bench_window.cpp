// The window's own figures: a whole Reload and a spin-button click through
// Form1 on a 250-level Exp.dat. Start-up and peak memory are whole-program
// figures, taken by lxe_start_ratios under an X server.

#include "benchdata.h"
#include "form1.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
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

} // namespace
