// The level list: the 250 lines of levelListLines put into a real
// QListWidget the way the window's DisplayLevel does it (signals blocked,
// clear, one addItems), beside 250 fixed strings put into a bare QListWidget
// the same way. The "Shown" pair also lets Qt lay out and paint the list
// (offscreen), as the event loop does right after a rebuild.

#include "benchdata.h"

#include <QApplication>
#include <QListWidget>
#include <QSignalBlocker>
#include <QStringList>
#include <benchmark/benchmark.h>

namespace {

using namespace lxe;

// The size of the window's list, in pixels.
constexpr int kListWidth = 217;
constexpr int kListHeight = 264;

// 250 fixed strings of the same shape as the list's lines.
const QStringList& fixedLines() {
    static const QStringList lines = [] {
        QStringList made;
        for (int level = 1; level < 250; ++level) {
            made << QStringLiteral("level %1\t ( %2 )").arg(level).arg(level * 1000);
        }
        made << QStringLiteral("level 250\t ( Level Final )");
        return made;
    }();
    return lines;
}

// A shown list of the window's size; set up as the window's list (single
// selection, unsorted, a handler on selection changes) or left bare.
class ShownList {
public:
    enum class Kind { Editor, EditorUniform, Bare };

    explicit ShownList(Kind kind) {
        list_.resize(kListWidth, kListHeight);
        if (kind != Kind::Bare) {
            list_.setSelectionMode(QAbstractItemView::SingleSelection);
            list_.setSortingEnabled(false);
            QObject::connect(&list_, &QListWidget::itemSelectionChanged, &list_,
                             [] { benchmark::ClobberMemory(); });
            // Every line is one line of the same font: Qt may measure one item for all.
            list_.setUniformItemSizes(kind == Kind::EditorUniform);
        }
        list_.show();
        // The first lines ever laid out load the font: not part of a rebuild.
        list_.addItems(fixedLines());
        QCoreApplication::processEvents();
        list_.clear();
        QCoreApplication::processEvents();
    }

    QListWidget& list() { return list_; }

private:
    QListWidget list_;
};

// What the window does with the lines of the level list.
void showLines(QListWidget& list, const std::vector<std::string>& lines) {
    const QSignalBlocker blocker(&list);
    list.clear();
    QStringList items;
    items.reserve(static_cast<qsizetype>(lines.size()));
    for (const std::string& line : lines) {
        items << QString::fromStdString(line);
    }
    list.addItems(items);
}

void showFixed(QListWidget& list) {
    const QSignalBlocker blocker(&list);
    list.clear();
    list.addItems(fixedLines());
}

std::vector<std::string> lines250(std::string_view multiplier) {
    auto lines = editor::levelListLines(bench::table250(), "250", multiplier, '.');
    return lines ? std::move(lines).value() : std::vector<std::string>{};
}

void ListLines250(benchmark::State& state) {
    for (auto _ : state) {
        auto lines = lines250("1");
        benchmark::DoNotOptimize(lines);
    }
}
BENCHMARK(ListLines250);

void ListFill250(benchmark::State& state) {
    ShownList shown(ShownList::Kind::Editor);
    QListWidget& list = shown.list();
    for (auto _ : state) {
        showLines(list, lines250("1"));
    }
}
BENCHMARK(ListFill250);

void ListFill250Floor(benchmark::State& state) {
    ShownList shown(ShownList::Kind::Bare);
    QListWidget& list = shown.list();
    for (auto _ : state) {
        showFixed(list);
    }
}
BENCHMARK(ListFill250Floor);

void ListFillShown250(benchmark::State& state) {
    ShownList shown(ShownList::Kind::Editor);
    QListWidget& list = shown.list();
    for (auto _ : state) {
        showLines(list, lines250("1"));
        QCoreApplication::processEvents();
    }
}
BENCHMARK(ListFillShown250);

void ListFillShown250Floor(benchmark::State& state) {
    ShownList shown(ShownList::Kind::Bare);
    QListWidget& list = shown.list();
    for (auto _ : state) {
        showFixed(list);
        QCoreApplication::processEvents();
    }
}
BENCHMARK(ListFillShown250Floor);

// The same with uniform item sizes set on the list.
void ListFillShown250Uniform(benchmark::State& state) {
    ShownList shown(ShownList::Kind::EditorUniform);
    QListWidget& list = shown.list();
    for (auto _ : state) {
        showLines(list, lines250("1"));
        QCoreApplication::processEvents();
    }
}
BENCHMARK(ListFillShown250Uniform);

// A click on the multiplying index's ">" or "<" with Level Max 250: the
// spin rule, the 250 new lines, the list rebuilt, laid out and painted.
void spinClickRebuild(benchmark::State& state, ShownList::Kind kind) {
    ShownList shown(kind);
    QListWidget& list = shown.list();
    std::string multiplier = "1";
    for (auto _ : state) {
        const std::int16_t button = multiplier == "1" ? 2 : 3;
        const auto step = editor::spinStep(button, multiplier, '.');
        if (!step || !step.value().newText) {
            state.SkipWithError("the spin button changed nothing");
            break;
        }
        multiplier = *step.value().newText;
        showLines(list, lines250(multiplier));
        QCoreApplication::processEvents();
    }
}

void SpinClickRebuild250(benchmark::State& state) {
    spinClickRebuild(state, ShownList::Kind::Editor);
}
BENCHMARK(SpinClickRebuild250);

void SpinClickRebuild250Uniform(benchmark::State& state) {
    spinClickRebuild(state, ShownList::Kind::EditorUniform);
}
BENCHMARK(SpinClickRebuild250Uniform);

} // namespace
