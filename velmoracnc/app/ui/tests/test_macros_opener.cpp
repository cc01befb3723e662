// The window registry's macros manager, as the main window, the tray and "show.ui.dialog" open it: the window on the
// machine's macros folder, undimmed while it is open, and the dimmer's mode back afterwards.
#include <gtest/gtest.h>

#include "AppUiTestSupport.h"
#include "MachineTestSupport.h"
#include "vxApplicationDimmer.h"
#include "vxCNCManager.h"
#include "vxMacrosManagerView.h"
#include "vxWindowRegistry.h"

#include <QApplication>
#include <QFile>
#include <QListWidget>
#include <QTimer>

namespace {

TEST(MacrosOpener, ShowsTheMacrosUndimmedAndRestoresTheDimmer) {
  mmtest::MachineEnv env;
  ASSERT_EQ(env.Start(), csur_Ok);
  QFile macro(env.Manager->MachineMacrosPath() + "park.ngc");
  ASSERT_TRUE(macro.open(QIODevice::WriteOnly));
  macro.write("G0 Z50\r\nM99\r\n");
  macro.close();
  ApplicationDimmer().SetDimmerMode(apdm_Form);
  TApplicationDimmerMode during = apdm_Desktop;
  QStringList listed;
  // The window is answered once it shows, whatever the opener does before it: a look every 10 ms.
  bool seen = false;
  QTimer look;
  look.setInterval(10);
  QObject::connect(&look, &QTimer::timeout, [&]() {
    TMacrosManagerView* view = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (auto* candidate = qobject_cast<TMacrosManagerView*>(w); candidate && candidate->isVisible()) view = candidate;
    }
    if (view == nullptr) return;
    look.stop();
    seen = true;
    during = ApplicationDimmer().DimmerMode();
    for (int i = 0; i < view->FileListBox()->count(); ++i) listed << view->FileListBox()->item(i)->text();
    view->reject();
  });
  look.start();
  TWindowRegistry().Open(sdlg_MacrosManagement, {*env.Manager});
  look.stop();
  EXPECT_TRUE(seen);
  EXPECT_EQ(during, apdm_None);
  EXPECT_EQ(listed, QStringList{"park.ngc"});
  EXPECT_EQ(ApplicationDimmer().DimmerMode(), apdm_Form);
  ApplicationDimmer().SetDimmerMode(apdm_None);
}

}  // namespace
