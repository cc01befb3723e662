// Loading and styling a whole program of 100,000 lines in the G-code editor, against loading the same text into the
// same kind of editor without a highlighter, measured in the same run (run with QT_QPA_PLATFORM=offscreen).
#include "RatioReporter.h"
#include "vxGCodeEditor.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

QString Program() {
  static const QString text = [] {
    // Every pattern uses the line number %1 and two coordinates %2 and %3.
    const char* const pattern[] = {"N%1 G1 X%2.125 Y-%3.5 F1200 (pass)",
                                   "N%1 G2 X%2 Y%3 I-1.5 J0.25",
                                   "N%1 #<depth> = [#5003 - %2.25] ; step %3",
                                   "N%1 if [#1 lt %3] then %2",
                                   "N%1 M3 S1%2%3",
                                   "/N%1 G0 Z%2.%3",
                                   "N%1 G81 X%2 Y%3 Z-3 R2"};
    QString out;
    for (int i = 0; i < 100000; ++i)
      out += QString::fromLatin1(pattern[i % 7]).arg(i).arg(i % 400).arg(i % 97) + QLatin1Char('\n');
    return out;
  }();
  return text;
}

void BM_LoadAndStyleGCode(benchmark::State& state) {
  TGCodeEditor editor;
  const QString text = Program();
  for (auto _ : state) {
    editor.SetText(text);
    editor.recolor();  // the whole text
    benchmark::DoNotOptimize(editor.SendScintilla(QsciScintillaBase::SCI_GETENDSTYLED));
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * 100000);
}
BENCHMARK(BM_LoadAndStyleGCode)->Unit(benchmark::kMillisecond);

void BM_LoadPlainText(benchmark::State& state) {
  QsciScintilla editor;
  const QString text = Program();
  for (auto _ : state) {
    editor.setText(text);
    editor.recolor();
    benchmark::DoNotOptimize(editor.SendScintilla(QsciScintillaBase::SCI_GETENDSTYLED));
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * 100000);
}
BENCHMARK(BM_LoadPlainText)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  TRatioReporter reporter(TRatioReporter::TClock::Cpu);
  if (!RunBenchmarks(argc, argv, reporter)) return 1;
  TRatioReporter::PrintRatio("load and style / load without highlighter", reporter.Time("BM_LoadAndStyleGCode"),
                             reporter.Time("BM_LoadPlainText"));
  benchmark::Shutdown();
  return 0;
}
