// Not a test: opens the board settings window through the headless service module on a real display, connected to
// the board emulator; types a value, pictures the window and its pages, and saves, then says whether the emulator and
// settings.xml took the value: the look and the save checked by eye (run under Xvfb with the xcb platform).
// Usage: VX_BOARDEMU=<boardemu> settingsui_screenshot <folder>
#include "EmulatorProcess.h"
#include "MachineTestSupport.h"
#include "ScreenshotMachine.h"
#include "Screenshot.h"
#include "vxConnectionManager.h"
#include "vxControllerSettings.h"
#include "vxControllerSettingsFrame.h"
#include "vxControllerSettingsGrids.h"
#include "vxControllerSettingsView.h"
#include "vxImageRepositories.h"
#include "vxKyronDataMonitor.h"
#include "vxProgramSettings.h"
#include "vxServiceDataModule.h"
#include "vxServiceModuleUi.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

#include <cstdio>

namespace {

void Pump(int Ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < Ms) QApplication::processEvents(QEventLoop::AllEvents, 10);
}

TControllerSettingsView* OpenSettingsWindow() {
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (auto* view = qobject_cast<TControllerSettingsView*>(widget); view && view->isVisible()) return view;
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  mmtest::ScreenshotMachine machine;
  if (const int code = machine.Start(argc, argv)) return code;
  TCNCManager& m = *machine.Env.Manager;
  EmulatorProcess& emu = machine.Emu;
  const QString& folder = machine.Folder;
  TImageRepositoriesScope repositories;

  int code = 0;
  bool saved = false;
  {
    TServiceModuleUi ui(m);
    TServiceDataModule module(m, nullptr, &ui);
    // Acts in the window once it is up (the service module shows it modally).
    QTimer::singleShot(300, [&]() {
      TControllerSettingsView* view = nullptr;
      while (!(view = OpenSettingsWindow()) || view->Frame()->InInit()) Pump(20);
      view->move(20, 20);
      TControllerSettingsFrame& frame = *view->Frame();
      Pump(300);
      SavePicture(view->grab(), folder + "/settings_general.png");
      auto* edit = qobject_cast<QLineEdit*>(frame.FindComponent("WithdrawDistanceAtStop"));
      edit->setText("7.25");
      emit edit->editingFinished();
      frame.SelectPage(sp_Gantries);
      Pump(200);
      SavePicture(view->grab(), folder + "/settings_gantries.png");
      frame.GridModel(sgk_Advanced)->setData(frame.GridModel(sgk_Advanced)->index(0, 2), "Spindle warm-up");
      frame.SelectPage(sp_Advanced);
      Pump(200);
      SavePicture(view->grab(), folder + "/settings_advanced.png");
      frame.SelectPage(sp_Axes);
      auto* model = qobject_cast<QComboBox*>(frame.FindComponent("KinematicsModel"));
      model->showPopup();
      Pump(300);
      SaveScreenPicture(folder + "/settings_kinematics.png", "the kinematics model list open");
      model->hidePopup();
      // A five-axis head-head machine, so that the rotary axes and the RTCP parameters show.
      model->setCurrentIndex(KinematicsModelToIndex(40));
      emit model->activated(model->currentIndex());
      frame.SelectPage(sp_ToolChange);
      Pump(200);
      SavePicture(view->grab(), folder + "/settings_toolchange.png");
      // The pages with controls of their own, every tab; the Overrides page follows inputs set on the emulator.
      emu.Control(R"({"cmd":"input","analog":1,"value":537})");
      emu.Control(R"({"cmd":"input","analog":16,"value":-42})");
      emu.Control(R"({"cmd":"input","mpg":3,"value":-120})");
      emu.Control(R"({"cmd":"monitor","index":64,"value":1500,"mask":65535})");
      for (const TSettingsPageInfo& info : SettingsPages()) {
        if (SettingsPageTabs(info.Page).empty()) continue;
        frame.SelectPage(info.Page);
        Pump(300);
        auto* tabs = frame.findChild<QWidget*>(QLatin1String(info.PanelName))
                         ->findChild<QTabWidget*>(QString(), Qt::FindDirectChildrenOnly);
        const int count = tabs ? tabs->count() : 1;
        for (int t = 0; t < count; ++t) {
          if (tabs) {
            if (!tabs->isTabVisible(t)) continue;
            tabs->setCurrentIndex(t);
            Pump(info.Page == sp_Overrides ? 1200 : 150);
          }
          SavePicture(view->grab(),
                      folder + QStringLiteral("/page_%1_%2.png").arg(int(info.Page), 2, 10, QLatin1Char('0')).arg(t));
        }
      }
      // The plasma torch's height control tabs, each with the torch management on.
      for (const int mode : {1, 2}) {
        view->Settings().SetValueByName(QStringLiteral("PTorchEnabled"), 1);
        view->Settings().SetValueByName(QStringLiteral("PTorchHeightControlMode"), mode);
        frame.SelectPage(sp_PlasmaTorch);
        frame.findChild<QTabWidget*>("PlasmaTorchPanelTabs")->setCurrentIndex(mode);
        Pump(200);
        SavePicture(view->grab(), folder + QStringLiteral("/settings_plasma_thc_%1.png").arg(mode));
      }
      // The spindle's range change tab, shown with automatic range changes over three gear stages.
      frame.SelectPage(sp_Spindle);
      auto* spindleMode = qobject_cast<QComboBox*>(frame.FindComponent("SpindleMode"));
      spindleMode->setCurrentIndex(1);
      emit spindleMode->activated(1);
      auto* stages = qobject_cast<QLineEdit*>(frame.FindComponent("SpindleGearStages"));
      stages->setText("3");
      emit stages->editingFinished();
      frame.findChild<QTabWidget*>("SpindlePageControl")->setCurrentIndex(2);
      Pump(200);
      SavePicture(view->grab(), folder + "/settings_spindle_ranges.png");
      frame.SelectPage(sp_General);
      Pump(200);
      SaveScreenPicture(folder + "/settings_screen.png", "the window on the screen");
      // The import dialog over the window; closed without a choice.
      QTimer::singleShot(600, [&]() {
        for (QWidget* widget : QApplication::topLevelWidgets())
          if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog && dialog->isVisible()) {
            SaveScreenPicture(folder + "/settings_import.png", "the import dialog");
            dialog->reject();
          }
      });
      frame.SettingsImportDialogExecute();
      while (!m.KyronDataMonitor()->ParametersUpdateAllowed()) {
        m.KyronDataMonitor()->UpdateBlockA(0);
        Pump(20);
      }
      view->ActionMainUpdate();
      view->SaveButton()->click();
    });
    saved = module.ShowUI(sdlg_BoardSettings) == sdrs_OKChanged;
  }
  const int64_t board =
      emu.Control(R"({"cmd":"settings","op":"get","name":"WithdrawDistanceAtStop"})").value("value").toInteger();
  TControllerSettings file;
  file.LoadFromFile(m.MachinePath() + "settings.xml");
  const int32_t stored = file.GetValueByName("WithdrawDistanceAtStop");
  std::printf("saved and changed: %s; board WithdrawDistanceAtStop %lld; settings.xml %d (7.25 mm typed)\n",
              saved ? "yes" : "no", static_cast<long long>(board), stored);
  if (!saved || board != 7250 || stored != 7250) code = 1;
  m.DetachActivities(false);
  return code;
}
