// Refresh ticks of the desktop client per second: one tick of its window (the four queries of every tick, the two of
// the shown "D I/O" page, the labels and the page's bitmap) against a raw blocking QTcpSocket client that sends the
// same six request lines and reads their answers, both against one live main job (velmoracnc headless on the board
// emulator, board connected), in the same run. Printed: refresh_per_raw = time of a window tick / time of the raw
// exchanges of the same lines.
#include "MainJob.h"
#include "RatioReporter.h"
#include "vxDesktopView.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QTabWidget>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

TMainJob* Job = nullptr;

// The lines of one tick with the "D I/O" page shown, in the window's order.
const std::array<QByteArray, 6> TickLines = {R"({"get":"cnc.info"})",       R"({"get":"axes.info"})",
                                             R"({"get":"compile.info"})",   R"({"get":"enabled.commands"})",
                                             R"({"get":"digital.inputs"})", R"({"get":"digital.outputs"})"};

void BM_RawClientTick(benchmark::State& State) {
  QTcpSocket socket;
  socket.connectToHost(QHostAddress::LocalHost, Job->APIPort);
  if (!socket.waitForConnected(5000)) return State.SkipWithError("cannot connect");
  socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
  for (auto _ : State) {
    for (const QByteArray& line : TickLines) {
      socket.write(line + "\r\n");
      socket.waitForBytesWritten(5000);
      while (!socket.canReadLine())
        if (!socket.waitForReadyRead(5000)) return State.SkipWithError("no answer");
      benchmark::DoNotOptimize(socket.readLine());
    }
  }
  State.SetItemsProcessed(State.iterations());
}

void BM_WindowRefreshTick(benchmark::State& State) {
  TDesktopView view;
  view.UpdateTimer().stop();
  auto* port = view.findChild<QLineEdit*>(QStringLiteral("APIServerPortEdit"));
  port->setText(QString::number(Job->APIPort));
  emit port->editingFinished();
  view.findChild<QAction*>(QStringLiteral("ServerConnectDisconnectAction"))->trigger();
  if (view.ConnectionState() != apcs_Connected) return State.SkipWithError("cannot connect");
  auto* tabs = view.findChild<QTabWidget*>(QStringLiteral("TabControl"));
  for (int i = 0; i < tabs->count(); ++i)
    if (tabs->tabText(i) == QLatin1String("D I/O")) tabs->setCurrentIndex(i);
  for (auto _ : State) view.UpdateTimerTimer();
  if (!view.InfoContext().CNCInfo.HasData) State.SkipWithError("the refresh read no data");
  State.SetItemsProcessed(State.iterations());
}

BENCHMARK(BM_RawClientTick)->Unit(benchmark::kMicrosecond)->MinTime(2.0);
BENCHMARK(BM_WindowRefreshTick)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  setenv("VX_SOURCE_DIR", VX_SOURCE_PATH, 0);
  setenv("VX_BOARDEMU", VX_BOARDEMU_PATH, 0);
  setenv("VX_VELMORACNC", VX_VELMORACNC_PATH, 0);
  QApplication app(argc, argv);
  TMainJob job;
  if (!job.Ready()) {
    std::fprintf(stderr, "the main job did not start:\n%s\n", qPrintable(job.Error()));
    return 1;
  }
  Job = &job;
  {
    TLineClient api(job.APIPort);
    api.Exchange(R"({"cmd":"cnc.connection.open"})");
    PumpUntil([&] { return api.Exchange(R"({"get":"digital.inputs"})") != R"({"res":false})"; }, 10000);
  }
  TRatioReporter reporter;
  if (!RunBenchmarks(argc, argv, reporter)) return 1;
  TRatioReporter::PrintRatio("refresh_per_raw", reporter.Time("BM_WindowRefreshTick"),
                             reporter.Time("BM_RawClientTick"));
  return 0;
}
