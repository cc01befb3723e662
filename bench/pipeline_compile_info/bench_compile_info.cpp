// Saving the compile info file (board.xci) with 1, 100 and 1000 runtime answers, as the compile-runtime thread does
// after each board answer: its time against the thread's 100 ms cycle, and against pugixml building the same tree
// (a copy of the saved document) and saving it, plus the atomic write of its bytes, in the same run.
#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <cstdio>
#include <map>
#include <sstream>

#include <pugixml.hpp>

#include "RatioReporter.h"
#include "vxFileUtils.h"
#include "vxProjectManagerTypes.h"

namespace {

// The compile-runtime thread's cycle.
constexpr double CycleMs = 100.0;

QTemporaryDir& Dir() {
  static QTemporaryDir dir;
  return dir;
}

TCompileInfoManager& Info(int Answers) {
  static std::map<int, std::unique_ptr<TCompileInfoManager>> infos;
  auto& info = infos[Answers];
  if (!info) {
    info = std::make_unique<TCompileInfoManager>();
    info->FileName = QStringLiteral("/home/cnc/programs/probe.ngc");
    for (int i = 0; i < Answers; ++i) {
      info->RuntimeDataManager().WaitingForData(static_cast<uint32_t>(100 + i), 27, static_cast<uint32_t>(i), 1);
      TCNCRuntimeData d;
      for (int n = 1; n <= 20; ++n) d.D(n) = i * 0.001 + n;
      info->RuntimeDataManager().Add(d);
    }
  }
  return *info;
}

void BM_SaveCompileInfo(benchmark::State& state) {
  TCompileInfoManager& info = Info(static_cast<int>(state.range(0)));
  const QString file = Dir().filePath(QStringLiteral("board.xci"));
  for (auto _ : state)
    if (!info.SaveToFile(file)) return state.SkipWithError("save failed");
}
BENCHMARK(BM_SaveCompileInfo)->Arg(1)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_PugixmlSameTree(benchmark::State& state) {
  const int answers = static_cast<int>(state.range(0));
  const QString file = Dir().filePath(QStringLiteral("reference-%1.xci").arg(answers));
  if (!Info(answers).SaveToFile(file)) return state.SkipWithError("save failed");
  pugi::xml_document source;
  if (!source.load_file(file.toUtf8().constData())) return state.SkipWithError("reference does not parse");
  for (auto _ : state) {
    pugi::xml_document doc;
    for (pugi::xml_node n : source.children()) doc.append_copy(n);
    std::ostringstream out;
    doc.save(out, "  ", pugi::format_default | pugi::format_write_bom, pugi::encoding_utf8);
    const std::string bytes = out.str();
    if (!WriteFileAtomic(file, bytes.data(), static_cast<qint64>(bytes.size()))) return state.SkipWithError("write");
  }
}
BENCHMARK(BM_PugixmlSameTree)->Arg(1)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  TRatioReporter reporter;
  if (!RunBenchmarks(argc, argv, reporter)) return 1;
  for (int n : {1, 100, 1000}) {
    const double own = reporter.Time("BM_SaveCompileInfo/" + std::to_string(n));
    const double ref = reporter.Time("BM_PugixmlSameTree/" + std::to_string(n));
    if (own > 0 && ref > 0)
      std::printf("%4d answers: save %.2f ms = %.1f %% of the 100 ms cycle; ratio to pugixml + atomic write %.2f\n", n,
                  own, own / CycleMs * 100, own / ref);
  }
  benchmark::Shutdown();
  return 0;
}
