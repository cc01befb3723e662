// Shows the job-time windows on a machine connected to the board emulator (held in its run state, so that the
// operator windows' watchdog keeps them open) and saves a picture of each: the message window with one value and
// with three, the media window with a picture and with "Image File Not Found !", the alarms and warnings window on
// its current-alarms page, and the busy window. For a person to check by eye on a real display server.
// Usage (VX_BOARDEMU names the emulator): toolsui_jobtime_screenshot <folder>
#include "EmulatorProcess.h"
#include "MachineTestSupport.h"
#include "Screenshot.h"
#include "vxAlarmsWarningsView.h"
#include "vxCarouselView.h"
#include "vxConnectionManager.h"
#include "vxImageRepositories.h"
#include "vxKyronDataMonitor.h"
#include "vxProgramSettings.h"
#include "vxUserMediaView.h"
#include "vxUserMessageView.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QJsonObject>
#include <QPainter>

#include <cstdio>

namespace {

TKyronDataMonitor* gMonitor = nullptr;

void Settle(int Ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < Ms) {
    if (gMonitor) gMonitor->UpdateBlockA(0);
    QApplication::processEvents(QEventLoop::AllEvents, 10);
  }
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  const QString folder = QString::fromLocal8Bit(argv[1]);
  EmulatorProcess emu;
  if (!emu.Start({"--homed"})) {
    std::fprintf(stderr, "the board emulator does not start: %s\n", qPrintable(emu.Error()));
    return 1;
  }
  mmtest::MachineEnv env;
  if (env.Start() != csur_Ok) return 1;
  TCNCManager& m = *env.Manager;
  m.ProgramSettings()->ResourceIP = emu.ResourceIP();
  if (!m.ConnectionManager()->Connect(false, false, true, false)) return 1;
  gMonitor = m.KyronDataMonitor();
  TImageRepositoriesScope repositories;
  emu.Control(QJsonObject{{"cmd", "state"}, {"state", "run"}, {"hold", true}});
  emu.Control(QJsonObject{{"cmd", "alarm"}, {"op", "raise"}, {"code", 7}});
  emu.Control(QJsonObject{{"cmd", "alarm"}, {"op", "raise"}, {"code", 52}});
  Settle(600);
  bool saved = true;
  {
    TUserMessageView view(m, m);
    view.SetWindowType(3);
    view.SetText(QStringLiteral("Measure the part and enter its depth &lt;mm&gt;"));
    view.AddEditField(2.5);
    view.show();
    Settle(500);
    saved = SaveScreenPicture(folder + "/jobtime_message_one_value.png") && saved;
  }
  {
    TUserMessageView view(m, m);
    view.SetWindowType(100);
    view.SetText(QStringLiteral("Offsets of the fixture"));
    for (double v : {1.0, 2.25, 0.0}) view.AddEditField(v);
    view.show();
    Settle(500);
    saved = SaveScreenPicture(folder + "/jobtime_message_three_values.png") && saved;
  }
  QDir dir(folder);
  QImage picture(420, 240, QImage::Format_RGB32);
  picture.fill(QColor(0xe7, 0xf5, 0xff));
  {
    QPainter p(&picture);
    p.setPen(QPen(QColor(0x1c, 0x6d, 0xd0), 6));
    p.drawRect(40, 40, 340, 160);
    p.drawText(picture.rect(), Qt::AlignCenter, QStringLiteral("Clamp the part here"));
  }
  picture.save(dir.filePath("clamp.png"));
  for (const auto& [file, name] :
       {std::pair{dir.filePath("clamp.png"), "picture"}, std::pair{QString(), "not_found"}}) {
    TUserMediaView view(m, m);
    view.SetWindowType(2);
    view.SetMedia(file);
    view.UpdateObjects();
    view.show();
    Settle(500);
    saved = SaveScreenPicture(folder + QStringLiteral("/jobtime_media_%1.png").arg(QLatin1String(name))) && saved;
  }
  {
    TAlarmsWarningsView view(m);
    view.show();
    Settle(800);
    saved = SaveScreenPicture(folder + "/jobtime_alarms.png") && saved;
  }
  {
    TCarouselView view([]() {});
    view.SetTitle(QStringLiteral("Analyzing G-Code"));
    view.SetPhase(QStringLiteral("Compiling line 1200"));
    view.show();
    Settle(700);
    saved = SaveScreenPicture(folder + "/jobtime_busy.png") && saved;
  }
  emu.Control(QJsonObject{{"cmd", "state"}, {"state", "idle"}});
  m.ConnectionManager()->Disconnect();
  env.Stop();
  return saved ? 0 : 1;
}
