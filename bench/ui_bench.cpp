// One press of Start (the sweeps, 78 texts and 78 appends) on columns that
// already hold 1, 1,000, 10,000 and 100,000 lines, against 78 plain
// QPlainTextEdit::appendPlainText calls on columns of the same sizes, each
// column scrolled to its newest line. Both include the layout and painting
// that follow, on the offscreen platform. And the memory each appended line
// holds, against plain text columns without undo history.
#include "RatioReporter.h"
#include "app/StartUp.h"
#include "engine/IterateText.h"
#include "engine/JacobiSweeps.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QProcess>

#include <malloc.h>

#include <array>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace {

constexpr int Slack = 130; // lines a column may grow before it is filled anew

QString Filler(int lines) {
    QStringList text{QStringLiteral("x1")};
    for (int i = 1; i < lines; ++i) text << QStringLiteral("0.400357812643051");
    return text.join(u'\n');
}

using TColumns = std::array<QPlainTextEdit*, 6>;

// Fills the columns anew with `size` lines once they have grown past the
// slack, outside the timing, scrolled to their newest lines as a user
// watching them would be.
void KeepSize(benchmark::State& state, const TColumns& columns, int size, const QString& filler) {
    const int lines = columns[0]->document()->blockCount();
    if (lines >= size && lines <= size + Slack) return;
    state.PauseTiming();
    for (auto* column : columns) {
        column->setPlainText(filler);
        column->moveCursor(QTextCursor::End);
    }
    QCoreApplication::processEvents();
    state.ResumeTiming();
}

void BM_PressStart(benchmark::State& state) {
    const int size = static_cast<int>(state.range(0));
    const TColumns memos = {Form1->Memo1, Form1->Memo2, Form1->Memo3, Form1->Memo4, Form1->Memo5, Form1->Memo6};
    const QString filler = Filler(size);
    for (auto _ : state) {
        KeepSize(state, memos, size, filler);
        Form1->Button1->click();
        QCoreApplication::processEvents();
    }
}

void BM_AppendPlainTextBaseline(benchmark::State& state) {
    const int size = static_cast<int>(state.range(0));
    QWidget window;
    window.resize(808, 265);
    TColumns edits{};
    for (int i = 0; i < 6; ++i) {
        edits[static_cast<std::size_t>(i)] = new QPlainTextEdit(&window);
        edits[static_cast<std::size_t>(i)]->setGeometry(16 + 130 * i, 8, 113, 201);
        edits[static_cast<std::size_t>(i)]->setFont(Form1->Memo1->font());
    }
    window.show();
    const quenlith::TIterateTable table = quenlith::RunJacobiSweeps();
    QStringList texts;
    for (int k = 1; k <= quenlith::SweepCount; ++k)
        for (int i = 1; i <= quenlith::UnknownCount; ++i)
            texts << QString::fromLatin1(quenlith::IterateToText(table.At(i, k)).Str().c_str());
    const QString filler = Filler(size);
    for (auto _ : state) {
        KeepSize(state, edits, size, filler);
        for (int n = 0; n < texts.size(); ++n) edits[static_cast<std::size_t>(n % 6)]->appendPlainText(texts[n]);
        QCoreApplication::processEvents();
    }
}

// Memory per appended line: 1,000 presses of Start on a fresh main window,
// against six QPlainTextEdit columns without undo history that receive the
// same 78 texts 1,000 times. The heap in use (glibc's count) before and after.
// Each is measured in a fresh process of this program: a second measurement
// in one process counts about 200 bytes a line more than the first, which
// ever comes first, as the heap the first left behind is reused.
constexpr int Presses = 1000;
constexpr double LinesAppended = 78.0 * Presses;
constexpr std::string_view MeasureOption = "--measure-memory=";

std::size_t HeapInUse() {
    malloc_trim(0);
    return mallinfo2().uordblks;
}

double MeasurePress() {
    auto owned = std::make_unique<TForm1>(Application);
    TForm1* form = owned.get();
    form->show();
    QCoreApplication::processEvents();
    const std::size_t empty = HeapInUse();
    for (int n = 0; n < Presses; ++n) form->Button1->click();
    QCoreApplication::processEvents();
    return double(HeapInUse() - empty) / LinesAppended;
}

double MeasurePlainTextWithoutUndo() {
    const quenlith::TIterateTable table = quenlith::RunJacobiSweeps();
    QStringList texts;
    for (int k = 1; k <= quenlith::SweepCount; ++k)
        for (int i = 1; i <= quenlith::UnknownCount; ++i)
            texts << QString::fromLatin1(quenlith::IterateToText(table.At(i, k)).Str().c_str());
    auto window = std::make_unique<QWidget>();
    TColumns edits{};
    for (int i = 0; i < 6; ++i) {
        auto* edit = new QPlainTextEdit(QStringLiteral("x%1").arg(i + 1), window.get());
        edit->setUndoRedoEnabled(false);
        edit->setGeometry(16 + 130 * i, 8, 113, 201);
        edits[static_cast<std::size_t>(i)] = edit;
    }
    window->show();
    QCoreApplication::processEvents();
    const std::size_t empty = HeapInUse();
    for (int n = 0; n < Presses; ++n)
        for (int t = 0; t < texts.size(); ++t) edits[static_cast<std::size_t>(t % 6)]->appendPlainText(texts[t]);
    QCoreApplication::processEvents();
    return double(HeapInUse() - empty) / LinesAppended;
}

// The bytes a line of one measurement ("press" or "plain"), from a fresh
// process of this program.
void MeasureInFreshProcess(benchmark::State& state, const char* which) {
    for (auto _ : state) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(),
                    {QString::fromLatin1(MeasureOption.data(), static_cast<qsizetype>(MeasureOption.size())) +
                     QLatin1String(which)});
        bool parsed = false;
        const double bytes =
            child.waitForFinished(-1) && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0
                ? child.readAllStandardOutput().trimmed().toDouble(&parsed)
                : 0.0;
        if (!parsed) {
            state.SkipWithError("the measuring process failed");
            return;
        }
        state.counters["bytes_per_line"] = bytes;
    }
}

void BM_MemoryPerLine_Press(benchmark::State& state) { MeasureInFreshProcess(state, "press"); }
void BM_MemoryPerLine_PlainTextWithoutUndo(benchmark::State& state) { MeasureInFreshProcess(state, "plain"); }

// A press and its peer each with 1 to 100,000 lines in the columns before
// it, five times.
void AtColumnSizes(benchmark::internal::Benchmark* b) {
    b->Arg(1)->Arg(1000)->Arg(10000)->Arg(100000);
    b->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
}

} // namespace

BENCHMARK(BM_MemoryPerLine_PlainTextWithoutUndo)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemoryPerLine_Press)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AppendPlainTextBaseline)->Apply(AtColumnSizes);
BENCHMARK(BM_PressStart)->Apply(AtColumnSizes);

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication application(argc, argv);
    quenlith::InitializeApplication();
    if (argc == 2 && std::string_view(argv[1]).starts_with(MeasureOption)) {
        const std::string_view which = std::string_view(argv[1]).substr(MeasureOption.size());
        if (which != "press" && which != "plain") return 2;
        std::printf("%.3f\n", which == "press" ? MeasurePress() : MeasurePlainTextWithoutUndo());
        return 0;
    }
    Application->CreateForm(Form1);
    Application->CreateForm(AboutBox);
    Form1->show();
    std::vector<quenlith::bench::TRatioReporter::TRatio> ratios;
    for (const char* size : {"1", "1000", "10000", "100000"})
        ratios.push_back(
            {std::string("BM_PressStart/") + size, std::string("BM_AppendPlainTextBaseline/") + size, 1.2});
    ratios.push_back({"BM_MemoryPerLine_Press", "BM_MemoryPerLine_PlainTextWithoutUndo", 1.2, "bytes_per_line"});
    return quenlith::bench::RunWithRatios(argc, argv, ratios);
}
