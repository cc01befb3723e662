// Not a test: opens the EtherCAT monitor and the board discovery window through the headless service module on a real
// display, connected to the board emulator with three EtherCAT slaves and two boards answering discovery, and saves
// pictures of both: the look checked by eye. It broadcasts, so it runs only in a private network namespace, with
// this command (one line):
//   scripts/in-netns.sh xvfb-run -a -s "-screen 0 1920x1080x24" env QT_QPA_PLATFORM=xcb
//     VX_BOARDEMU=<boardemu> settingsui_discovery_screenshot <folder>
#include "MachineTestSupport.h"
#include "ScreenshotMachine.h"
#include "Screenshot.h"
#include "vxConfiguratorView.h"
#include "vxEtherCATDiagnosticView.h"
#include "vxServiceDataModule.h"
#include "vxServiceModuleUi.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListWidget>
#include <QNetworkInterface>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

#include <cstdio>

namespace {

void Pump(int Ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < Ms) QApplication::processEvents(QEventLoop::AllEvents, 10);
}

template <typename T>
T* OpenWindow() {
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (auto* view = qobject_cast<T*>(widget); view && view->isVisible()) return view;
  return nullptr;
}

bool InPrivateNetworkNamespace() {
  const auto interfaces = QNetworkInterface::allInterfaces();
  return std::all_of(interfaces.begin(), interfaces.end(),
                     [](const QNetworkInterface& i) { return i.flags().testFlag(QNetworkInterface::IsLoopBack); });
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (!InPrivateNetworkNamespace()) {
    std::fprintf(stderr, "%s broadcasts: run it through scripts/in-netns.sh\n", argv[0]);
    return 3;
  }
  mmtest::ScreenshotMachine machine;
  machine.EmulatorArgs = {"--udp-port=1460", "--udp-boards=2"};
  if (const int code = machine.Start(argc, argv)) return code;
  TCNCManager& m = *machine.Env.Manager;
  const QString& folder = machine.Folder;
  machine.Emu.Control(R"({"cmd":"ethercat","scenario":"slave_error"})");

  QStringList rows;
  QStringList boards;
  {
    TServiceModuleUi ui(m);
    TServiceDataModule module(m, nullptr, &ui);
    QTimer::singleShot(300, [&]() {
      TEtherCATDiagnosticView* view = nullptr;
      while (!(view = OpenWindow<TEtherCATDiagnosticView>()) || view->GetPhase() != ecdp_Done) Pump(20);
      Pump(300);
      SavePicture(view->grab(), folder + "/ethercat_monitor.png");
      SaveScreenPicture(folder + "/ethercat_screen.png", "the EtherCAT monitor on the screen");
      QTableWidget* grid = view->Grid();
      for (int r = TEtherCATDiagnosticView::kHeaderRows; r < grid->rowCount(); ++r)
        rows << grid->item(r, 0)->text() + " " + grid->item(r, 3)->text() + " " + grid->item(r, 5)->text();
      view->accept();
    });
    module.ShowUI(sdlg_BoardEtherCATMonitor);

    // The question about the open connection is answered Continue (scripted boxes), as is the search hint.
    QTimer::singleShot(300, [&]() {
      TConfiguratorView* view = nullptr;
      while (!(view = OpenWindow<TConfiguratorView>())) Pump(20);
      view->move(40, 40);
      Pump(200);
      SavePicture(view->grab(), folder + "/discovery_idle.png");
      view->findChild<QPushButton*>("Search")->click();
      Pump(300);
      SavePicture(view->grab(), folder + "/discovery_searching.png");
      while (view->Searching()) Pump(50);
      Pump(200);
      SavePicture(view->grab(), folder + "/discovery_listed.png");
      auto* list = view->findChild<QListWidget*>("KyronList");
      for (int i = 0; i < list->count(); ++i) boards << list->item(i)->text();
      list->setCurrentRow(1);
      Pump(200);
      SaveScreenPicture(folder + "/discovery_screen.png", "the discovery window on the screen");
      view->reject();
    });
    module.ShowUI(sdlg_ChangeBoardIP);
  }
  std::printf("EtherCAT rows: %s\nboards: %s\n", qPrintable(rows.join(" | ")), qPrintable(boards.join(" | ")));
  m.DetachActivities(false);
  return rows.size() == 3 && boards == QStringList{"E2400000012C :: 300", "E2400000012D :: 301"} ? 0 : 1;
}
