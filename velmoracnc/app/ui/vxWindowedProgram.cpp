#include "vxWindowedProgram.h"

#include "vxUserRequestWindows.h"

#include "vxAppUiLog.h"
#include "vxCNCManager.h"
#include "vxDesktopKeyboard.h"
#include "vxDesktopView.h"
#include "vxExceptionUtils.h"
#include "vxImageRepositories.h"
#include "vxModuleInfo.h"
#include "vxSplashView.h"

#include <QApplication>
#include <QFileInfo>
#include <QSessionManager>

#include <memory>

namespace {

TDesktopView* GView = nullptr;

// The splash with the machine's "splash.png", else the built-in picture; nullptr when switched off or when nothing
// could be shown (the start goes on without a splash).
std::unique_ptr<TSplashView> ShowSplash(TCNCManager& Manager) {
  if (CmdLine().HideSplashView) return nullptr;
  try {
    QImage picture;
    const QString custom = Manager.MachineCustomizePath() + QStringLiteral("splash.png");
    if (QFileInfo(custom).isFile()) picture.load(custom);  // a damaged file gives the built-in picture
    if (picture.isNull() && CustomizedRepository())
      picture = CustomizedRepository()->ImagesCollection().Image(cuim_Splash);
    if (picture.isNull()) return nullptr;
    auto splash = std::make_unique<TSplashView>();
    splash->AssignImage(picture);
    if (!splash->HasImage()) return nullptr;
    splash->show();
    splash->repaint();
    // Drawn now, while the main window is being built.
    QApplication::processEvents();
    return splash;
  } catch (...) {
    LogCaughtException(lcAppUi, Q_FUNC_INFO);
    return nullptr;
  }
}

}  // namespace

int RunWindowedProgram(QApplication& Application, TCNCManager& Manager) {
  // The operator's Esc aborts a compilation the main window waits for.
  const TEscapeKeyHook escapeKey;
  TImageRepositoriesScope repositories;
  std::unique_ptr<TSplashView> splash = ShowSplash(Manager);
  int code = 0;
  {
    TDesktopView view(Manager, DefaultDesktopComponents());
    GView = &view;
    // A running program's questions to the operator open their windows; removed before the window goes.
    TUserRequestWindows requestWindows(Manager, Manager);
    SetUserRequestViews(&requestWindows);
    // The desktop session ends (log-off, shut-down): the window closes without its questions, as on SIGTERM.
    const QMetaObject::Connection sessionEnd = QObject::connect(&Application, &QGuiApplication::commitDataRequest,
                                                                [](QSessionManager&) { EndWindowedSession(); });
    view.show();
    if (splash) splash->SetOKToClose(true);
    code = Application.exec();
    QObject::disconnect(sessionEnd);
    SetUserRequestViews(nullptr);
    GView = nullptr;
  }
  splash.reset();
  return code;
}

void EndWindowedSession() {
  if (!GView) return;
  GView->SetEndSessionRequired(true);
  GView->close();
}
