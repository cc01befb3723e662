// Not a test: opens the macros manager as the headless service module's dialog 7 does, on the machine's macros
// folder with two macros, enciphers the first and saves a picture of the screen, for a person to look at (run under
// Xvfb with the xcb platform). Usage: windows_macros_screenshot OUT.png
#include "Screenshot.h"
#include "vxApplicationStartUp.h"
#include "vxCNCManager.h"
#include "vxDialogUtils.h"
#include "vxMacrosManagerView.h"
#include "vxModuleInfo.h"
#include "vxServiceModuleUi.h"
#include "vxSysUtils.h"

#include <QApplication>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

namespace {

class TContinueBoxes final : public IMessageBoxHost {
 public:
  int32_t ShowCustomMessage(const TCustomMessageRequest&) override { return CustomButtonBase; }
  void ShowErrorMessage(const TErrorMessageRequest&) override {}
};

bool WriteText(const QString& Path, const QByteArray& Text) {
  QFile f(Path);
  return f.open(QIODevice::WriteOnly) && f.write(Text) == Text.size();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: windows_macros_screenshot OUT.png\n", stderr);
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
  const QString macros = manager.MachineMacrosPath();
  QByteArray probe = "(probe the tool length)\r\nG21 G90 ; metric, absolute\r\n#1 = 5 (safe height)\r\n";
  for (int i = 0; i < 20; ++i) probe += "G1 Z[#1 - " + QByteArray::number(i) + "] F100 (step)\r\n";
  probe += "M99\r\n";
  WriteText(macros + "probe_tool.ngc", probe);
  WriteText(macros + "park.ngc", "G0 Z50\r\nG0 X0 Y0\r\nM99\r\n");
  const QString picture = QString::fromLocal8Bit(argv[1]);
  int code = 1;
  {
    TServiceModuleUi ui(manager);
    QTimer::singleShot(700, [&]() {
      auto* view = qobject_cast<TMacrosManagerView*>(QApplication::activeModalWidget());
      if (!view) {
        std::fputs("the macros manager did not open\n", stderr);
        QApplication::exit(1);
        return;
      }
      view->EncryptButton()->click();
      QTimer::singleShot(300, [&, view]() {
        code = SaveScreenPicture(picture, view->StatusText()) ? 0 : 1;
        view->reject();
      });
    });
    if (!ui.HasDialog(sdlg_MacrosManagement)) std::fputs("dialog 7 is not offered\n", stderr);
    ui.ShowDialog(sdlg_MacrosManagement);
  }
  ApplicationShutDown();
  SetMessageBoxHost(nullptr);
  return code;
}
