// Not a test: opens the board monitor through the headless service module on a real display, connected to the board
// emulator; sets inputs over the emulator's control channel, forces an input, an output and an analog input from the
// grids, writes a description, pictures every page and the forcing list, and closes with OK; then says whether the
// forcing reached the emulator and the description reached velmoracnc1.ini: checked by eye (run under Xvfb with the
// xcb platform).
// Usage: VX_BOARDEMU=<boardemu> monitor_screenshot <folder>
#include "EmulatorProcess.h"
#include "MachineTestSupport.h"
#include "ScreenshotMachine.h"
#include "Screenshot.h"
#include "vxCNCManager.h"
#include "vxControllerMonitorView.h"
#include "vxControllerSettings.h"
#include "vxGNUGetTextUtils.h"
#include "vxImageRepositories.h"
#include "vxMessagesManager.h"
#include "vxServiceDataModule.h"
#include "vxServiceModuleUi.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QTableView>
#include <QTimer>

#include <cstdio>

namespace {

// Waits by turning the event loop until Ms milliseconds have passed, so that timers, repaints and
// the board connection go on working; a plain sleep would freeze the window about to be pictured.
// A slow handler is not cut short, so the wait can run longer than Ms.
void Pump(int Ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < Ms) QApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Finds the window by its type among the visible top-level widgets, because ShowUI gives the
// script no pointer to it. Null means it is not shown yet, so the caller polls.
TControllerMonitorView* OpenMonitorWindow() {
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (auto* view = qobject_cast<TControllerMonitorView*>(widget); view && view->isVisible()) return view;
  return nullptr;
}

// The settings that give the Feature and Type columns something to show.
void Prepare(TCNCManager& M) {
  TControllerSettings& s = *M.ControllerSettings();
  const std::pair<const char*, int32_t> items[] = {
      {"JogControllerType", 1}, {"XHomeMode", 2},        {"HomeXIsLim", 1},         {"HomeXInputLogic", 1},
      {"EStop1InputNum", 1},    {"EStop1InputLogic", 1}, {"StartInputNum", 9},      {"PauseInputNum", 10},
      {"StopInputNum", 11},     {"Macro01InputNum", 12}, {"SpindleCWInputNum", 20}, {"M3OutNum", 1},
      {"M8OutNum", 4},          {"AlarmStateOutNum", 2}, {"RunStateOutNum", 3}};
  // The settings are set by name, so a name in the table has to match the settings' own spelling.
  for (const auto& [name, value] : items) s.SetValueByName(QString(name), value);
  s.SetAUXParameters(0, 12);
}

}  // namespace

// The script is queued first, then ShowUI opens the window and the script runs inside it. What the
// emulator and the file hold is read only after the window has closed. The exit code is 0 only
// when all four values match.
int main(int argc, char** argv) {
  QApplication app(argc, argv);
  mmtest::ScreenshotMachine machine;
  if (const int code = machine.Start(argc, argv, Prepare)) return code;
  TCNCManager& m = *machine.Env.Manager;
  EmulatorProcess& emu = machine.Emu;
  const QString& folder = machine.Folder;
  TImageRepositoriesScope repositories;

  {
    TServiceModuleUi ui(m);
    TServiceDataModule module(m, nullptr, &ui);
    // Queued before ShowUI, since the lines after that call run only once the window is closed.
    // The lambda captures by reference, which holds because ui, module and the emulator outlive
    // the call.
    QTimer::singleShot(300, [&]() {
      TControllerMonitorView* view = nullptr;
      while (!(view = OpenMonitorWindow())) Pump(20);
      view->move(20, 20);
      Pump(800);
      SavePicture(view->grab(), folder + "/monitor_0_info.png");
      // inputs set on the board's side
      emu.Control(R"({"cmd":"input","digital":5,"value":1})");
      emu.Control(R"({"cmd":"input","digital":9,"value":1})");
      emu.Control(R"({"cmd":"input","analog":1,"value":537})");
      emu.Control(R"({"cmd":"input","analog":2,"value":250})");
      emu.Control(R"({"cmd":"input","mpg":3,"value":-120})");
      emu.Control(R"({"cmd":"input","jog_controller":1,"value":1})");
      emu.Control(R"({"cmd":"input","jog_controller":6,"value":1})");
      emu.Control(R"({"cmd":"input","encoder":4321})");
      emu.Control(R"({"cmd":"set","symbol":"I_O.DigitalOutputsState","index":2,"value":1})");
      emu.Control(R"({"cmd":"machine","homing_input":5})");
      // forcing from the grids, and a description
      TMonitorGridModel& inputs = *view->GridModel(mgk_UserInputs);
      TMonitorGridModel& outputs = *view->GridModel(mgk_UserOutputs);
      TMonitorGridModel& analog = *view->GridModel(mgk_AnalogInputs);
      view->SelectPage(cmpg_UserInputs);
      Pump(400);
      // Rows count from 0 and inputs from 1, so row 6 is input 7, read back below at index 7.
      inputs.setData(inputs.index(6, mic_Forced), "HIGH");
      inputs.setData(inputs.index(4, mic_Description), "Door closed");
      view->SelectPage(cmpg_UserOutputs);
      Pump(400);
      outputs.setData(outputs.index(1, moc_Forced), "LOW");
      outputs.setData(outputs.index(11, moc_Description), "Clamp valve");
      view->SelectPage(cmpg_AnalogInputs);
      Pump(400);
      // The value is entered before the forcing is enabled. Row 1 is analog input 2, which the
      // emulator was given as 250, so a later reading of 555 can only come from this forcing.
      analog.setData(analog.index(1, mac_ForcedValue), "55.5");
      analog.setData(analog.index(1, mac_Forced), "enabled");
      static const char* const names[] = {"info",           "user_inputs",    "user_outputs",
                                          "analog_inputs",  "analog_outputs", "override_inputs",
                                          "jog_controller", "homing_probe",   "homing_correction"};
      // The page number also picks the name, so names must keep the order of the pages and have an
      // entry for each. Page 1 gives monitor_1_user_inputs.png.
      for (int p = 0; p < cmpg_Count; ++p) {
        view->SelectPage(TControllerMonitorPage(p));
        Pump(700);
        SavePicture(view->grab(), folder + QStringLiteral("/monitor_%1_%2.png").arg(p).arg(names[p]));
      }
      // the forcing list of input 8, open
      view->SelectPage(cmpg_UserInputs);
      Pump(300);
      QTableView* grid = view->Grid(mgk_UserInputs);
      grid->setCurrentIndex(inputs.index(7, mic_Forced));
      grid->edit(inputs.index(7, mic_Forced));
      Pump(200);
      if (auto* combo = grid->findChild<QComboBox*>("ForcingEditor")) {
        combo->showPopup();
        Pump(400);
        // The open list is a window of its own, which view->grab() would leave out, so the screen
        // is pictured instead.
        SaveScreenPicture(folder + "/monitor_forcing_list.png", "the forcing list open");
        combo->hidePopup();
      }
      Pump(200);
      SaveScreenPicture(folder + "/monitor_screen.png", "the window on the screen");
      view->OkClick();
    });
    module.ShowUI(sdlg_BoardMonitor);
  }
  // Reads one element of a board symbol through the control channel. An answer without values
  // gives 0, which none of the checks below accepts.
  auto value = [&](const char* Symbol, int Index) {
    return emu.Control(QJsonObject{{"cmd", "get"}, {"symbol", Symbol}, {"index", Index}})
        .value("values")
        .toArray()
        .at(0)
        .toDouble();
  };
  // Forced state 2 stands for HIGH and state 1 for an input that is on. The script never sets
  // input 7 on the board's side, so its state shows that the forcing took effect.
  const double forced = value("I_O.DigitalInputsForcedState", 7), state = value("I_O.DigitalInputsState", 7);
  const double analog = value("I_O.AnalogInputsValue", 2);
  // A new object loaded from disk shows what was written, not what the running program holds in
  // memory. Output row 11 has the key UserOutput12.
  TMessagesManager file;
  file.LoadFromFile(m.MachinePath() + kMessagesFileName);
  const QString description = file.GetValue(GNURetranslateManager().CurrentLocaleName(), "UserOutput12");
  std::printf(
      "input 7: forced %g, state %g (HIGH forced); analog input 2: %g (55.5 %% forced); "
      "velmoracnc1.ini UserOutput12: \"%s\"\n",
      forced, state, analog, qPrintable(description));
  m.DetachActivities(false);
  // 55.5 % is expected as 555, that is in tenths of a percent.
  return forced == 2 && state == 1 && analog == 555 && description == "Clamp valve" ? 0 : 1;
}
