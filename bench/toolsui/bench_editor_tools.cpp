// The editor's tools on a program of 100,000 lines, each against a plain reference measured in the same run (run
// with QT_QPA_PLATFORM=offscreen): replace all of a frequent word in the editor against QString::replace on the same
// text, and the exchange of axes (the line routine, not its timer) against a raw loop swapping every X and Y.
#include "RatioReporter.h"
#include "vxExchangeAxes.h"
#include "vxFindReplaceManager.h"
#include "vxGCodeEditor.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

constexpr int Lines = 100000;

// The text is built once, on the first call, and later calls return an implicitly shared copy, so
// the editor and reference benchmarks work on the same program without building it again.
QString Program() {
  static const QString text = [] {
    const char* const pattern[] = {"N%1 G1 X%2.125 Y-%3.5 F1200 (pass XY)", "N%1 G2 X%2 Y%3 I-1.5 J0.25",
                                   "N%1 #<_x> = [#5003 - %2.25] ; step %3", "N%1 G1 X#<_x> Y[%3 * %2]",
                                   "N%1 G0 Z%2.%3"};
    QString out;
    for (int i = 0; i < Lines; ++i)
      out += QString::fromLatin1(pattern[i % 5]).arg(i).arg(i % 400).arg(i % 97) + QLatin1Char('\n');
    return out;
  }();
  return text;
}

// The text ends with a newline, so the split adds an empty last element: 100,001 strings for
// 100,000 lines.
std::vector<std::string> ProgramLines() {
  std::vector<std::string> lines;
  for (const QString& line : Program().split(QLatin1Char('\n'))) lines.push_back(line.toStdString());
  return lines;
}

void BM_ReplaceAllInEditor(benchmark::State& state) {
  TGCodeEditor editor;
  TFindReplaceManager manager;
  manager.SetSynEdit(&editor);
  manager.SearchText = QStringLiteral("G1");
  manager.ReplaceText = QStringLiteral("G01");
  // Matches the reference, since QString::replace is case sensitive by default.
  manager.SearchCaseSensitive = true;
  const QString text = Program();
  for (auto _ : state) {
    // Every pass needs the original text again, because "G01" no longer contains "G1" and a second
    // pass would find nothing. Loading it stays outside the measured time.
    state.PauseTiming();
    editor.SetText(text);
    state.ResumeTiming();
    benchmark::DoNotOptimize(manager.DoSearchReplaceText(true, false));
  }
}
BENCHMARK(BM_ReplaceAllInEditor)->Unit(benchmark::kMillisecond);

void BM_QStringReplace(benchmark::State& state) {
  const QString text = Program();
  for (auto _ : state) {
    // Shares its characters with text until the replacement changes it, so text stays intact for
    // the next pass.
    QString copy = text;
    copy.replace(QStringLiteral("G1"), QStringLiteral("G01"));
    benchmark::DoNotOptimize(copy.size());
  }
}
BENCHMARK(BM_QStringReplace)->Unit(benchmark::kMillisecond);

void BM_ExchangeAxesLines(benchmark::State& state) {
  const std::vector<std::string> lines = ProgramLines();
  for (auto _ : state) {
    size_t changed = 0;
    for (const std::string& line : lines) {
      // Reset for each line, so that changed counts lines and not letters.
      bool lineChanged = false;
      benchmark::DoNotOptimize(ExchangeAxesInLine(line, lineChanged));
      changed += lineChanged;
    }
    benchmark::DoNotOptimize(changed);
  }
}
BENCHMARK(BM_ExchangeAxesLines)->Unit(benchmark::kMillisecond);

// Swaps letters wherever they stand, also in comments and in names such as #<_x>, with no look at
// the syntax.
void BM_RawSwapEveryXY(benchmark::State& state) {
  const std::vector<std::string> lines = ProgramLines();
  for (auto _ : state) {
    size_t changed = 0;
    for (const std::string& line : lines) {
      std::string out = line;
      bool lineChanged = false;
      for (char& c : out) {
        if (c == 'X' || c == 'x' || c == 'Y' || c == 'y') {
          // 'X' ^ 'Y' is 1, and the codes of X and Y differ only in that lowest bit, as do those
          // of x and y: 0x58 becomes 0x59 and 0x78 becomes 0x79, so the case is kept.
          c = static_cast<char>(c ^ ('X' ^ 'Y'));
          lineChanged = true;
        }
      }
      benchmark::DoNotOptimize(out);
      changed += lineChanged;
    }
    benchmark::DoNotOptimize(changed);
  }
}
BENCHMARK(BM_RawSwapEveryXY)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  TRatioReporter reporter(TRatioReporter::TClock::Cpu);
  if (!RunBenchmarks(argc, argv, reporter)) return 1;
  // The times are looked up by benchmark name, so these strings must follow any renaming of the
  // functions above.
  TRatioReporter::PrintRatio("replace all in the editor / QString::replace", reporter.Time("BM_ReplaceAllInEditor"),
                             reporter.Time("BM_QStringReplace"));
  TRatioReporter::PrintRatio("exchange axes by address word / raw swap of every X and Y",
                             reporter.Time("BM_ExchangeAxesLines"), reporter.Time("BM_RawSwapEveryXY"));
  benchmark::Shutdown();
  return 0;
}
