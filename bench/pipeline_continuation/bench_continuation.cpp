// One continuation step of a probing program: the project manager recompiles the program from its start with every
// answer given so far, up to the next probe, and hands the board the new transfer blocks (with the tool path made
// again, or without it under /use_fast_way). Measured after 10, 100 and 1000 earlier answers, against the library
// alone doing the same recompilation (initialisation, the answers, the compile, the canonical words) in the same run,
// and against the 100 ms cycle of the compile-runtime thread, which decides whether probing programs are usable.
#include <benchmark/benchmark.h>

#include <QFile>

#include <cstdio>
#include <map>
#include <memory>
#include <vector>

#include "ProjectManagerTestSupport.h"
#include "RatioReporter.h"
#include "vxVelmoraCNCCompiler.h"

namespace {

constexpr double CycleMs = TProjectManager::CycleMs;

// Probes, each with a short move before and after it (a probing grid of 1 mm pitch), then one more probe that the
// timed step stops at.
QByteArray ProbingProgram(int Probes) {
  QByteArray text = "G21 G90 G17\nF1000\nG0 X0 Y0 Z1\n";
  for (int i = 0; i <= Probes; ++i) {
    text += "G0 X" + QByteArray::number(i % 50) + " Y" + QByteArray::number(i / 50) + "\n";
    text += "G38.2 Z-1\nG0 Z1\n";
  }
  text += "M30\n";
  return text;
}

// A project manager whose compilation waits for the answer Answers + 1, with Answers answers given and a fresh answer
// ready: the state in which the compile-runtime thread runs a continuation step.
struct TStage {
  TProjectHarness H{false};
  std::unique_ptr<TCompileRuntimeDataManager> Ready;  // the runtime data to restore before each step
  bool Ok = false;

  explicit TStage(int Answers) {
    H.Editor = QString::fromLatin1(ProbingProgram(Answers));
    H.Project->SetModified(true);
    TProjectManager& p = *H.Project;
    TScopedSwitches fast({QStringLiteral("/use_fast_way")});  // the set-up needs no tool path
    if (!TProjectManagerTestAccess::Request(p, cmmd_ProgramForAnalysis)) return;
    if (TProjectManagerTestAccess::FirstStep(p) != crtsWaitingForData) return;
    TCNCRuntimeData answer;
    answer.Data[0] = 1;
    for (int i = 0; i < Answers; ++i) {
      if (!p.AddCompileRuntimeData(answer, crdo_Board)) return;
      if (i + 1 < Answers && TProjectManagerTestAccess::DynamicStep(p) != crtsWaitingForData) return;
    }
    Ready = p.CompileRuntimeDataManager().Clone();
    Ok = Ready && Ready->State() == crstDataReady && Ready->Count() == Answers;
  }

  TCompileRuntimeState Step() {
    H.Project->CompileRuntimeDataManager().Assign(*Ready);
    return TProjectManagerTestAccess::DynamicStep(*H.Project);
  }
};

TStage& Stage(int Answers) {
  static std::map<int, std::unique_ptr<TStage>> stages;
  std::unique_ptr<TStage>& s = stages[Answers];
  if (!s) s = std::make_unique<TStage>(Answers);
  return *s;
}

void RunStep(benchmark::State& state, bool FastWay) {
  TStage& s = Stage(static_cast<int>(state.range(0)));
  if (!s.Ok) return state.SkipWithError("the program did not reach the answers");
  TScopedSwitches switches(FastWay ? QStringList{QStringLiteral("/use_fast_way")} : QStringList{});
  for (auto _ : state)
    if (s.Step() != crtsWaitingForData) return state.SkipWithError("the step failed");
}

void BM_ContinuationStep(benchmark::State& state) { RunStep(state, false); }
void BM_ContinuationStepFastWay(benchmark::State& state) { RunStep(state, true); }

// The library alone: what the step asks of it, with the same files and answers.
void BM_LibraryRecompile(benchmark::State& state) {
  TStage& s = Stage(static_cast<int>(state.range(0)));
  if (!s.Ok) return state.SkipWithError("the program did not reach the answers");
  const TCompileRuntimeDataManager& data = *s.Ready;
  const QString par = s.H.Run("board.par"), tol = s.H.Run("board.tol"), ngc = s.H.Run("board.ngc");
  for (auto _ : state) {
    int32_t r = CompilerSetParameter(QStringLiteral("enable_external_data_handling"), cvt_Boolean, QStringLiteral("1"));
    r |= CompilerInit(par, tol, s.H.Manager.MacrosPath, QString(), QString(), 7);
    for (int32_t i = 0; i < data.GetCount(); ++i) {
      const TCompileRuntimeData item = data.GetItem(i);
      r |= CompilerAddRuntimeDataInfo(item.Id, item.CanonCode, item.Data);
    }
    if (r != 0 || CompilerCompileFromFile(ngc, false, 0) != 100) return state.SkipWithError("the library failed");
    uint64_t count = 0;
    const uint32_t* words = CompilerGetCanonCmdBuffer(count);
    std::vector<uint32_t> copy(words, words + count);
    benchmark::DoNotOptimize(copy.data());
  }
}

BENCHMARK(BM_ContinuationStep)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ContinuationStepFastWay)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibraryRecompile)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  PipelineTestApp();
  TRatioReporter reporter;
  if (!RunBenchmarks(argc, argv, reporter)) return 1;
  for (const char* answers : {"10", "100", "1000"}) {
    const std::string tail = std::string("/") + answers;
    const double step = reporter.Time("BM_ContinuationStep" + tail);
    const double fast = reporter.Time("BM_ContinuationStepFastWay" + tail);
    const double library = reporter.Time("BM_LibraryRecompile" + tail);
    if (step <= 0 || fast <= 0 || library <= 0) continue;
    // Times are in milliseconds (the unit of the benchmarks).
    std::printf(
        "%5s answers: step %.2f ms = %.2f x library, %.1f %% of the cycle; /use_fast_way %.2f ms = %.2f x "
        "library, %.1f %% of the cycle\n",
        answers, step, step / library, 100 * step / CycleMs, fast, fast / library, 100 * fast / CycleMs);
  }
  benchmark::Shutdown();
  return 0;
}
