// Not a test: opens the program settings editor through the headless service module on a real display, connected to
// the board emulator; starts the FTP server from the Service Servers page with the module's own servers, uploads a
// file with curl and stops it again (pictured running and stopped); pictures every page (and every tab), switches
// the units to inches, saves, and says what the upload did and what the next "localization.info" answer and
// velmoracnc1.xml hold: the look and the save checked by eye (run under Xvfb with the xcb platform).
// Usage: VX_BOARDEMU=<boardemu> program_settings_screenshot <folder>
#include "ScreenshotMachine.h"
#include "Screenshot.h"
#include "vxAPIRequestsManager.h"
#include "vxGNUGetTextUtils.h"
#include "vxImageRepositories.h"
#include "vxProgramSettingsFrame.h"
#include "vxProgramSettingsView.h"
#include "vxServiceDataModule.h"
#include "vxServiceModuleUi.h"
#include "vxServiceServersManager.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QAbstractButton>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

namespace {

void Pump(int Ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < Ms) QApplication::processEvents(QEventLoop::AllEvents, 10);
}

TProgramSettingsView* OpenSettingsWindow() {
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (auto* view = qobject_cast<TProgramSettingsView*>(widget); view && view->isVisible()) return view;
  return nullptr;
}

}  // namespace

// The FTP tab filled as the user does, START, an upload with curl, the picture, STOP; what curl said.
QString FTPRoundTrip(TProgramSettingsFrame& Frame, QWidget& View, const QString& Folder) {
  const auto edit = [&](const char* Name, const QString& Text) {
    auto* e = qobject_cast<QLineEdit*>(Frame.FindComponent(QLatin1String(Name)));
    e->setText(Text);
    emit e->editingFinished();
  };
  const auto click = [&](const char* Name) {
    qobject_cast<QAbstractButton*>(Frame.FindComponent(QLatin1String(Name)))->click();
  };
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost, 0);
  const uint16_t port = probe.serverPort();
  probe.close();
  static QTemporaryDir root, source;
  QFile upload(source.filePath(QStringLiteral("part.ngc")));
  if (!upload.open(QIODevice::WriteOnly)) return QStringLiteral("no file to upload");
  upload.write("G0 X0 Y0\r\nM30\r\n");
  upload.close();
  Frame.SelectPage(psp_ServiceServers);
  qobject_cast<QTabWidget*>(Frame.FindComponent(QStringLiteral("ServiceServersPageControl")))->setCurrentIndex(1);
  if (!qobject_cast<QAbstractButton*>(Frame.FindComponent(QStringLiteral("FTPServerEnabledEdit")))->isChecked())
    click("FTPServerEnabledEdit");
  edit("FTPServerListenPortEdit", QString::number(port));
  edit("FTPServerUsernameEdit", QStringLiteral("cnc"));
  edit("FTPServerPasswordEdit", QStringLiteral("s3cret"));
  edit("FTPServerRootFolderEdit", root.path());
  click("FTPServerSecurityPolicyNoneEdit");
  click("ServiceServersStart02Button");
  Pump(200);
  SavePicture(View.grab(), Folder + QStringLiteral("/program_servers_ftp_running.png"));
  QProcess curl;
  curl.start(QStringLiteral("curl"),
             {QStringLiteral("-s"), QStringLiteral("-S"), QStringLiteral("--max-time"), QStringLiteral("20"),
              QStringLiteral("-T"), upload.fileName(), QStringLiteral("--user"), QStringLiteral("cnc:s3cret"),
              QStringLiteral("ftp://127.0.0.1:%1/").arg(port)});
  QElapsedTimer t;
  t.start();
  while (curl.state() != QProcess::NotRunning && t.elapsed() < 30000) Pump(20);
  QFile landed(root.filePath(QStringLiteral("part.ngc")));
  const bool read = landed.open(QIODevice::ReadOnly);
  const QString result =
      QStringLiteral("curl exit %1, %2, landed: %3")
          .arg(curl.exitCode())
          .arg(QString::fromLocal8Bit(curl.readAllStandardError()).trimmed())
          .arg(read ? QString::fromLatin1(landed.readAll().toPercentEncoding()) : QStringLiteral("no"));
  qobject_cast<QTabWidget*>(Frame.FindComponent(QStringLiteral("ServiceServersPageControl")))->setCurrentIndex(3);
  Pump(150);
  SavePicture(View.grab(), Folder + QStringLiteral("/program_servers_about_running.png"));
  click("ServiceServersStop02Button");
  qobject_cast<QTabWidget*>(Frame.FindComponent(QStringLiteral("ServiceServersPageControl")))->setCurrentIndex(1);
  Pump(150);
  SavePicture(View.grab(), Folder + QStringLiteral("/program_servers_ftp_stopped.png"));
  return result;
}

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  mmtest::ScreenshotMachine machine;
  // The program's own servers, as the headless program has them.
  machine.Env.Services.CreateServiceServersManager = [](TCNCManager& Manager) -> std::unique_ptr<IServiceServersLink> {
    return std::make_unique<TServiceServersManager>(Manager);
  };
  if (const int code = machine.Start(argc, argv)) return code;
  TCNCManager& m = *machine.Env.Manager;
  const QString& folder = machine.Folder;
  TImageRepositoriesScope repositories;

  // The test catalogues, so that the Language page lists languages.
  DefaultInstance().SetDomainDirectory(QStringLiteral(VX_SETTINGSUI_CATALOGUES));
  TServiceModuleUi ui(m);
  TServiceDataModule module(m, dynamic_cast<TServiceServersManager*>(m.ServiceServersManager()), &ui);
  QString ftp;
  bool ftpStopped = false;
  QTimer::singleShot(300, [&]() {
    TProgramSettingsView* view = nullptr;
    while (!(view = OpenSettingsWindow())) Pump(20);
    view->move(20, 20);
    TProgramSettingsFrame& frame = *view->Frame();
    Pump(300);
    ftp = FTPRoundTrip(frame, *view, folder);
    ftpStopped = !module.ServiceServers()->Active();
    for (int node = 0; node < frame.PageCount(); ++node) {
      frame.SelectPage(node);
      Pump(150);
      QTabWidget* tabs = nullptr;
      for (QTabWidget* t : frame.findChildren<QTabWidget*>())
        if (t->isVisibleTo(&frame)) tabs = t;
      const int count = tabs ? tabs->count() : 1;
      for (int t = 0; t < count; ++t) {
        if (tabs) tabs->setCurrentIndex(t);
        Pump(120);
        SavePicture(view->grab(),
                    folder + QStringLiteral("/program_page_%1_%2.png").arg(node, 2, 10, QLatin1Char('0')).arg(t));
      }
    }
    // Portuguese for a moment: the tree, the page and its information switch at once.
    frame.SelectPage(psp_Language);
    for (size_t i = 0; i < frame.LanguageInfos().size(); ++i)
      if (frame.LanguageInfos()[i].Locale == QLatin1String("pt_BR")) frame.LanguagesGridSelectCell(int(i) + 1);
    Pump(200);
    SavePicture(view->grab(), folder + QStringLiteral("/program_language_pt_BR.png"));
    frame.LanguagesGridSelectCell(1);
    frame.SelectPage(psp_General);
    auto* units = qobject_cast<QComboBox*>(frame.FindComponent(QStringLiteral("UnitsModeEdit")));
    units->setCurrentIndex(1);
    emit units->activated(1);
    frame.SelectPage(psp_Compiler);
    Pump(200);
    SavePicture(view->grab(), folder + QStringLiteral("/program_compiler_inch.png"));
    view->SaveButton()->click();
  });
  const TServiceDialogResult result = module.ShowUI(sdlg_ProgramSettings);
  TAPIRequestsManager api;
  const QString answer = api.EvaluateRequest(QStringLiteral(R"({"get":"localization.info"})"), "127.0.0.1", 0);
  QFile xml(m.MachinePath() + QStringLiteral("velmoracnc1.xml"));
  const bool read = xml.open(QIODevice::ReadOnly);
  const QByteArray text = read ? xml.readAll() : QByteArray();
  const int at = text.indexOf("units_mode");
  std::printf("dialog result %d\nFTP from the page: %s; stopped: %s\nlocalization.info: %s\nvelmoracnc1.xml: %s\n",
              int(result), qPrintable(ftp), ftpStopped ? "yes" : "no", qPrintable(answer),
              at < 0 ? "no units_mode" : text.mid(at, 20).constData());
  return result == sdrs_OK ? 0 : 1;
}
