// Not a test: opens the parameters library through the headless service module on a real display, connected to the
// board emulator; fills a few parameters, pictures each tab (the Protected one also without its access level), the
// units list and the bounds box of the go-to edit, and saves; then says whether the parameters file holds the edit.
// Usage: VX_BOARDEMU=<boardemu> parameters_screenshot <folder>   (run under Xvfb with the xcb platform)
#include "MachineTestSupport.h"
#include "ScreenshotMachine.h"
#include "Screenshot.h"
#include "vxAccessLevel.h"
#include "vxAccessLevelManager.h"
#include "vxFoundationUi.h"
#include "vxImageRepositories.h"
#include "vxNGCParameters.h"
#include "vxParametersLibraryView.h"
#include "vxProgramSettings.h"
#include "vxProjectManagerRoles.h"
#include "vxServiceDataModule.h"
#include "vxServiceModuleUi.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>

#include <cstdio>

namespace {

// Lets the window work while the script waits: edits, repaints and timers are handled in the turns
// of this loop.
void Pump(int Ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < Ms) QApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Returns null until the library window is visible; other top-level widgets, such as message
// boxes, fail the cast and are passed over.
TParametersLibraryView* OpenLibraryWindow() {
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (auto* view = qobject_cast<TParametersLibraryView*>(widget); view && view->isVisible()) return view;
  return nullptr;
}

}  // namespace

// Fills the live parameters, lets a queued script drive the window while ShowUI runs, then reads
// the saved file back. The exit code is 1 if the dialog did not end with OK, the file could not be
// read or #102 is not 7.75.
int main(int argc, char** argv) {
  QApplication app(argc, argv);
  mmtest::ScreenshotMachine machine;
  if (const int code = machine.Start(argc, argv)) return code;
  TCNCManager& m = *machine.Env.Manager;
  const QString& folder = machine.Folder;
  TImageRepositoriesScope repositories;
  // These are the manager's own parameters, filled before the window opens so that the grids have
  // values, units and descriptions to show.
  TNGCParameters& live = *m.NGCParameters();
  live.SetValue(100, 12.5);
  live.SetUnits(100, udtpSpace);
  live.SetDescription(100, "Clearance height");
  live.SetValue(101, 45);
  live.SetUnits(101, udtpAngle);
  live.SetDescription(101, "Approach angle");
  live.SetValue(4500, 3);
  live.SetDescription(4500, "Passes");
  live.SetValue(5105, 59.1);
  live.SetValue(6100, 250);
  live.SetDescription(6100, "Spindle warm-up");

  int code = 0;
  bool saved = false;
  {
    TServiceModuleUi ui(m);
    TServiceDataModule module(m, nullptr, &ui);
    QTimer::singleShot(300, [&]() {
      TParametersLibraryView* view = nullptr;
      while (!(view = OpenLibraryWindow())) Pump(20);
      view->move(20, 20);
      Pump(400);
      view->Grid(pltb_Input)->setCurrentIndex(view->Model(pltb_Input)->index(1, plcl_Value));
      Pump(200);
      SavePicture(view->grab(), folder + "/parameters_input.png");
      view->GoToParameter()->setText("5105");
      // setText() does not emit editingFinished, so the handler for leaving the edit is called
      // directly. It brings up the tab that holds the number, as the next picture shows.
      view->GoToParameterExit();
      Pump(300);
      SavePicture(view->grab(), folder + "/parameters_system.png");
      view->GoToParameter()->setText("4500");
      view->GoToParameterExit();
      Pump(300);
      SavePicture(view->grab(), folder + "/parameters_shared.png");
      view->PageControl()->setCurrentIndex(pltb_Protected);
      view->Grid(pltb_Protected)->scrollTo(view->Model(pltb_Protected)->index(100, 0));
      Pump(300);
      SavePicture(view->grab(), folder + "/parameters_protected.png");
      TAccessLevelManager& levels = *m.ProgramSettings()->AccessLevelManager;
      levels.GetInfoFromID(alft_ParametersLibraryProtected)->Level = alvl_Installer;
      levels.ChangeMasterPassowrd("master-1");
      // The level and the password are changed behind the grid's back, so a repaint is asked for
      // to get the cells drawn under the new access level.
      view->Grid(pltb_Protected)->viewport()->update();
      Pump(300);
      SavePicture(view->grab(), folder + "/parameters_protected_locked.png");
      // The units list of parameter 100.
      view->PageControl()->setCurrentIndex(pltb_Input);
      QTableView* input = view->Grid(pltb_Input);
      // On the Input tab row 0 is parameter 100, so row n is #100+n.
      input->setCurrentIndex(view->Model(pltb_Input)->index(0, plcl_Units));
      input->edit(input->currentIndex());
      Pump(400);
      SaveScreenPicture(folder + "/parameters_units_list.png", "the units list open");
      // Moving to another cell closes the units editor and its list before the next step.
      input->setCurrentIndex(view->Model(pltb_Input)->index(0, plcl_Value));
      Pump(100);
      // The bounds box of a number no tab shows (closed by the box's own timer below).
      QTimer::singleShot(700, [&]() {
        SaveScreenPicture(folder + "/parameters_goto_bounds.png", "the bounds box");
        // The library window is left out of the closing, because the script still needs it;
        // closing the box lets GoToParameterExit() return.
        for (QWidget* widget : QApplication::topLevelWidgets())
          if (widget->isVisible() && widget != view && widget->isModal()) widget->close();
      });
      TWidgetMessageBoxHost boxes;
      // A real message box replaces the scripted answers so that there is something to picture. It
      // blocks inside GoToParameterExit(), which is why the timer that closes it is started first.
      SetMessageBoxHost(&boxes);
      view->GoToParameter()->setText("7500");
      view->GoToParameterExit();
      // The scripted host has to be back before the lambda ends, because boxes is a local object
      // and the pointer to it would dangle.
      SetMessageBoxHost(&machine.Env.Boxes);
      // Row 2 is #102, the parameter checked in the file at the end.
      view->Model(pltb_Input)->setData(view->Model(pltb_Input)->index(2, plcl_Value), "7.75");
      Pump(200);
      SaveScreenPicture(folder + "/parameters_screen.png", "the window on the screen");
      while (!view->SaveButton()->isEnabled()) Pump(20);
      // click() does nothing on a disabled button, so the loop above waits until the edit can be
      // saved.
      view->SaveButton()->click();
    });
    saved = module.ShowUI(sdlg_ParametersLibrary) == sdrs_OK;
  }
  // A separate object is loaded from the file, so the check does not see the live values.
  TNGCParameters file;
  const bool read = file.LoadFromFile(m.ProjectManager()->GCodeParametersFileName());
  std::printf("saved: %s; parameters file read: %s; #102 = %g (7.75 typed)\n", saved ? "yes" : "no",
              read ? "yes" : "no", file.GetValue(102));
  // 7.75 is exact in binary, so comparing it without a tolerance works.
  if (!saved || !read || file.GetValue(102) != 7.75) code = 1;
  m.DetachActivities(false);
  return code;
}
