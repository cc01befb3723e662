// The program settings editor's refresh after one edit: a length typed into its edit and committed, which redraws
// every page from the settings copy (UpdateObjects), against one grab() of the frame (painting the shown page into a
// picture), in the same run. "ratio" = refresh time / grab time.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLineEdit>
#include <QPixmap>

#include <chrono>
#include <memory>

#include "MachineTestSupport.h"
#include "vxCNCManager.h"
#include "vxProgramSettingsFrame.h"
#include "vxProgramSettingsView.h"

namespace {

struct TEditorFixture {
  mmtest::MachineEnv Env;
  bool Started = false;
};
TEditorFixture* gFixture = nullptr;

void BM_ProgramSettingsUpdateAfterEdit(benchmark::State& state) {
  if (!gFixture || !gFixture->Started) {
    state.SkipWithError("the machine does not start");
    return;
  }
  TProgramSettingsView view(*gFixture->Env.Manager, *gFixture->Env.Manager, *gFixture->Env.Manager);
  TProgramSettingsFrame& frame = *view.Frame();
  view.show();
  QApplication::processEvents();
  auto* edit = qobject_cast<QLineEdit*>(frame.FindComponent(QStringLiteral("ArcRadiusToleranceEdit")));
  if (!edit) {
    state.SkipWithError("no edit");
    return;
  }
  frame.grab();  // warm: styles and fonts
  double update = 0, grab = 0;
  int i = 0;
  for (auto _ : state) {
    edit->setText(QString::number(0.01 + 0.001 * (++i % 100)));
    auto t0 = std::chrono::steady_clock::now();
    frame.EditExit(edit);
    update += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    t0 = std::chrono::steady_clock::now();
    const QPixmap picture = frame.grab();
    benchmark::DoNotOptimize(picture.cacheKey());
    grab += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["update_ms"] = update / n * 1e3;
  state.counters["grab_ms"] = grab / n * 1e3;
  state.counters["ratio"] = update / grab;
}
BENCHMARK(BM_ProgramSettingsUpdateAfterEdit)->Unit(benchmark::kMillisecond)->Iterations(50);

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  auto fixture = std::make_unique<TEditorFixture>();
  fixture->Started = fixture->Env.Start({"/machine=Bench"}) == csur_Ok;
  if (!fixture->Started) fprintf(stderr, "program settings benchmark: the manager does not start\n");
  gFixture = fixture.get();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (fixture->Started) fixture->Env.Manager->DetachActivities(false);
  return 0;
}
