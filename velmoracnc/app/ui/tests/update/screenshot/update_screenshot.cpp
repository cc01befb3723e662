// Not a test: goes through the update wizard's pages against an update served on loopback and saves a picture of each
// (run under Xvfb with the xcb platform), to be looked at.
#include "../UpdateTestSupport.h"
#include "vxWebUpdateWizardView.h"

#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>

#include <cstdio>

namespace {

// The empty TestBody makes the fixture a concrete class, so main can use it as a plain object and
// call SetUp and TearDown itself.
struct TSource : updatetest::UpdateSourceFixture {
  void TestBody() override {}
};

void Save(QWidget& View, const QString& Folder, int Page) {
  // Lets layout and repaints settle before the grab: 20 rounds of at most about 10 ms, some 200 ms
  // in all.
  for (int i = 0; i < 20; ++i) QApplication::processEvents(QEventLoop::AllEvents, 10);
  const QString file = QStringLiteral("%1/update_page_%2.png").arg(Folder).arg(Page);
  View.grab().save(file);
  std::printf("saved %s\n", qPrintable(file));
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  const QString folder = QString::fromLocal8Bit(argv[1]);
  TSource source;
  source.SetUp();
  // What's new and a licence are both given and no entry is hidden, so the wizard stops at every
  // page that is to be pictured.
  source.Publish({"1.1.0",
                  "2026-12-01",
                  "Faster homing, a clearer jog panel.",
                  "- Homing in half the time\n- The jog panel shows the step\n",
                  "Permission is granted to use this update on the machine it came with.",
                  {{"bin/velmoracnc", QByteArray(300000, 'p'), "Application", false, true, true},
                   {"doc/manual.pdf", QByteArray(200000, 'm'), "Operator manual", false, false, false}}});
  source.StartServer();
  std::unique_ptr<TUpdateManager> manager = source.Manager();
  TWebUpdateWizardView view;
  view.SetWebUpdate(&manager->Engine());
  // A fixed answer in place of the real query, so the pictures do not depend on the machine's
  // write filter.
  view.QueryWriteFilter = []() { return TUWFFilterState{3, false, false}; };
  view.show();
  Save(view, folder, 1);
  view.StartButtonClick();
  Save(view, folder, 2);
  view.findChild<QPushButton*>("ControlButton")->click();
  Save(view, folder, 3);
  view.findChild<QPushButton*>("NewButton")->click();
  view.findChild<QRadioButton*>("RAccept")->click();
  Save(view, folder, 4);
  view.findChild<QPushButton*>("EULAButton")->click();
  Save(view, folder, 5);
  // The download page as it looks half-way.
  view.findChild<QStackedWidget*>("PageControl1")->setCurrentIndex(5);
  // Calls the handler the view installed, without a download: 150000 of the file's 300000 bytes,
  // and 150000 of the 500000 that both files make up.
  manager->Engine().OnFileProgress("bin/velmoracnc", 150000, 300000, 150000, 500000);
  Save(view, folder, 6);
  // Starts the real download from the loopback server. The manual is not preselected, so it is
  // left out.
  view.findChild<QPushButton*>("FilesButton")->click();
  Save(view, folder, 7);
  // No test runner does this here; without it the server would not get its orderly end.
  source.TearDown();
  return 0;
}
