// Not a test: opens the program settings editor through the headless service module on a real display, connected to
// the board emulator; pictures every page (and every tab), switches the units to inches, saves, and says what the
// next "localization.info" answer and velmoracnc1.xml hold: the look and the save checked by eye (run under Xvfb
// with the xcb platform).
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

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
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

TProgramSettingsView* OpenSettingsWindow() {
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (auto* view = qobject_cast<TProgramSettingsView*>(widget); view && view->isVisible()) return view;
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  mmtest::ScreenshotMachine machine;
  if (const int code = machine.Start(argc, argv)) return code;
  TCNCManager& m = *machine.Env.Manager;
  const QString& folder = machine.Folder;
  TImageRepositoriesScope repositories;

  // The test catalogues, so that the Language page lists languages.
  DefaultInstance().SetDomainDirectory(QStringLiteral(VX_SETTINGSUI_CATALOGUES));
  TServiceModuleUi ui(m);
  TServiceDataModule module(m, nullptr, &ui);
  QTimer::singleShot(300, [&]() {
    TProgramSettingsView* view = nullptr;
    while (!(view = OpenSettingsWindow())) Pump(20);
    view->move(20, 20);
    TProgramSettingsFrame& frame = *view->Frame();
    Pump(300);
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
  std::printf("dialog result %d\nlocalization.info: %s\nvelmoracnc1.xml: %s\n", int(result), qPrintable(answer),
              at < 0 ? "no units_mode" : text.mid(at, 20).constData());
  return result == sdrs_OK ? 0 : 1;
}
