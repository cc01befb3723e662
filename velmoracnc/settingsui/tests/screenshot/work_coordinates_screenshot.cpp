// Shows the Work Coordinates dialog (with a few offsets set, G55 active) and the About window on a machine connected
// to the board emulator, and saves a picture of each, for a person to check by eye (run under Xvfb with xcb).
// Usage (VX_BOARDEMU names the emulator): settingsui_work_coordinates_screenshot <folder>
#include "Screenshot.h"
#include "ScreenshotMachine.h"
#include "vxAboutView.h"
#include "vxImageRepositories.h"
#include "vxKyronDataMonitor.h"
#include "vxNGCParameters.h"
#include "vxWorkCoordinatesView.h"

#include <QApplication>
#include <QElapsedTimer>

namespace {

void Settle(TCNCManager& M, int Ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < Ms) {
    M.KyronDataMonitor()->UpdateBlockA(0);
    QApplication::processEvents(QEventLoop::AllEvents, 10);
  }
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  mmtest::ScreenshotMachine machine;
  if (const int code = machine.Start(argc, argv)) return code;
  TCNCManager& m = *machine.Env.Manager;
  TImageRepositoriesScope repositories;
  TNGCParameters& p = *m.NGCParameters();
  p.SetValue(5221, 120.5);   // G54 X
  p.SetValue(5222, -35);     // G54 Y
  p.SetValue(5243, -12.25);  // G55 Z
  p.SetValue(5211, 1.5);     // G92 X
  bool saved = true;
  {
    TWorkCoordinatesView view(m, m);
    view.show();
    Settle(m, 400);
    view.ClickCell(0, 3);
    Settle(m, 300);
    saved = SaveScreenPicture(machine.Folder + "/work_coordinates.png") && saved;
  }
  {
    TAboutView view(m);
    view.show();
    Settle(m, 1500);  // the credits have scrolled in
    saved = SaveScreenPicture(machine.Folder + "/about.png") && saved;
  }
  return saved ? 0 : 1;
}
