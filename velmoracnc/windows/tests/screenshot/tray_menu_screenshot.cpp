// Not a test: shows the tray menu of the headless service module on a real display and saves a picture of the
// screen, for a person to look at (run under Xvfb with the xcb platform). Usage: windows_tray_screenshot OUT.png
// [CATALOGUES LOCALE]: with a folder of catalogues and a language, the menu after a change to that language.
#include "Screenshot.h"
#include "vxApplicationStartUp.h"
#include "vxCNCManager.h"
#include "vxDialogUtils.h"
#include "vxFoundationUi.h"
#include "vxGNUGetTextUtils.h"
#include "vxModuleInfo.h"
#include "vxServiceDataModule.h"
#include "vxServiceModuleUi.h"
#include "vxSysUtils.h"

#include <QApplication>
#include <QMenu>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

namespace {

// The start-up's questions (a new machine's files) are answered with Continue.
class TContinueBoxes final : public IMessageBoxHost {
 public:
  int32_t ShowCustomMessage(const TCustomMessageRequest&) override { return CustomButtonBase; }
  void ShowErrorMessage(const TErrorMessageRequest&) override {}
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: windows_tray_screenshot OUT.png [CATALOGUES LOCALE]\n", stderr);
    return 2;
  }
  QApplication app(argc, argv);
  QTemporaryDir data;
  TContinueBoxes boxes;
  SetMessageBoxHost(&boxes);
  SetCmdLineParams({"/user_data_path=" + data.path(), "/raapis=", "/machine=sample"});
  ParseCommandLine(false);
  if (ApplicationStartUp() != asur_Run) return 1;
  TCNCManager& manager = *ApplicationCNCManager();
  int code = 0;
  {
    TServiceModuleUi ui(manager);
    TServiceDataModule module(manager, nullptr, &ui);
    if (argc >= 4) {
      DefaultInstance().SetDomainDirectory(QString::fromLocal8Bit(argv[2]));
      module.ChangeLanguage(QString::fromLocal8Bit(argv[3]));
    }
    ui.UpdateActions();
    ui.Menu()->popup(QPoint(40, 40));
    QTimer::singleShot(500, [&]() {
      if (!SaveScreenPicture(QString::fromLocal8Bit(argv[1]))) code = 1;
      app.quit();
    });
    app.exec();
  }
  ApplicationShutDown();
  SetMessageBoxHost(nullptr);
  return code;
}
