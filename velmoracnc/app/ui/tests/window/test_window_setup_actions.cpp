// The main window's Setup, Functions and Help menus on a real display server (xcb under Xvfb) against the board
// emulator, with the program's own components: the work coordinates, the tools library, the tool changer, the macros
// manager, About and About OpenGL opened by clicks in the menus; Check for Updates with the board connected reaches
// the update wizard on an update served on loopback after the operator agreed to close the connection.
#include "../update/UpdateTestSupport.h"
#include "DesktopTestSupport.h"
#include "vxATCManagementView.h"
#include "vxAboutView.h"
#include "vxDesktopSceneView.h"
#include "vxMacrosManagerView.h"
#include "vxOpenGLInfoView.h"
#include "vxToolsLibraryView.h"
#include "vxUpdateManager.h"
#include "vxWebUpdateWizardView.h"
#include "vxWorkCoordinatesView.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTest>

using namespace apptest;

namespace {

class RealWindowSetupActions : public DesktopFixture {
 protected:
  void SetUp() override {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs the xcb platform";
  }
  void Open(const std::function<void(TDesktopComponents&)>& Components = {}) {
    CreateView(
        false, [](TProgramSettings& s) { s.ATCManagementVisible = s.MacrosManagementVisible = true; },
        [&](TDesktopComponents& c) {
          const TDesktopComponents real = DefaultDesktopComponents();
          c.CreateProjectLink = real.CreateProjectLink;
          c.CreateSceneView = real.CreateSceneView;
          if (Components) Components(c);
        });
    View->setWindowState(Qt::WindowNoState);
    View->resize(TDesktopView::BoundedMinimumSize(View->screen()));
    View->move(0, 0);
    View->show();
    View->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(View.get()));
    View->UpdateActions();
  }
  void Picture(QWidget* Widget, const QString& Name) {
    if (const QByteArray dir = qgetenv("VX_SCREENSHOT_DIR"); !dir.isEmpty())
      Widget->grab().save(QString::fromLocal8Bit(dir) + QLatin1Char('/') + Name);
  }
  // Clicks the item of the named action in the menu-bar menu Menu; Act runs on the modal window it opens (which must
  // be a T), then the window is closed. The name of the window's class, or empty when none opened.
  template <class T>
  QString ClickInMenu(const char* Menu, const char* Action, const std::function<void(T&)>& Act = {}) {
    QMenu* menu = View->Menu(QLatin1String(Menu));
    QAction* action = View->Action(QLatin1String(Action));
    if (!menu || !action || !menu->actions().contains(action) || !action->isEnabled()) return QString();
    QString opened;
    auto* poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, [&, poll]() {
      QWidget* modal = QApplication::activeModalWidget();
      if (!modal || !modal->isVisible()) return;
      poll->stop();
      poll->deleteLater();
      opened = QLatin1String(modal->metaObject()->className());
      QTest::qWait(300);  // painted (the about picture's first frames)
      Picture(modal, QStringLiteral("setup_%1.png").arg(QLatin1String(Action)));
      if (auto* dialog = qobject_cast<T*>(modal); dialog && Act) Act(*dialog);
      if (modal->isVisible()) static_cast<QDialog*>(modal)->reject();
    });
    poll->start();
    // The menu dropped down from the menu bar, the item clicked.
    QMenuBar* bar = View->menuBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(menu->menuAction()).center());
    if (!QTest::qWaitForWindowExposed(menu)) return QStringLiteral("menu not shown");
    QTest::qWait(100);
    Picture(menu, QStringLiteral("setup_menu_%1.png").arg(QLatin1String(Menu)));
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
    // The poll reads this function's locals: it must not outlive it when no window opened.
    if (!QTest::qWaitFor([&]() { return !opened.isEmpty(); }, 5000)) {
      delete poll;
      return QStringLiteral("no window opened");
    }
    if (!QTest::qWaitFor([&]() { return QApplication::activeModalWidget() == nullptr; }, 5000))
      return QStringLiteral("%1 still open").arg(opened);
    return opened;
  }
};

TEST_F(RealWindowSetupActions, TheMenusOpenTheirWindows) {
  RealProjectManager = true;
  StartMachine({}, true);
  if (IsSkipped() || HasFatalFailure()) return;
  // A tool changer with slot ids, so that ATC Management is offered.
  SetBoardSetting("ToolChangeType", 1);
  SetBoardSetting("EnableSlotID", 1);
  Open();
  if (HasFatalFailure()) return;
  EXPECT_EQ(ClickInMenu<TWorkCoordinatesView>("SetupItem", "WorkCoordinatesAction",
                                              [](TWorkCoordinatesView& View) {
                                                EXPECT_EQ(View.CellText(1, 2), "0.0");
                                                EXPECT_FALSE(View.CellBold(1, 2));
                                              }),
            "TWorkCoordinatesView");
  EXPECT_EQ(ClickInMenu<TToolsLibraryView>("SetupItem", "ToolsLibraryAction"), "TToolsLibraryView");
  // The window takes no key while the tool changer's window is open: its F12 (Open File) stays with the dialog.
  QSignalSpy openFile(View->Action("OpenFileAction"), &QAction::triggered);
  EXPECT_EQ(ClickInMenu<TATCManagementView>("FunctionsItem", "ATCManagementAction",
                                            [](TATCManagementView& ATC) { QTest::keyClick(&ATC, Qt::Key_F12); }),
            "TATCManagementView");
  EXPECT_EQ(openFile.count(), 0);
  EXPECT_EQ(ClickInMenu<TMacrosManagerView>("FunctionsItem", "MacrosManagementAction"), "TMacrosManagerView");
  EXPECT_EQ(ClickInMenu<TAboutView>(
                "HelpItem", "AboutAction",
                [](TAboutView& About) { EXPECT_TRUE(About.VersionLabel()->text().contains("Interface Level 14")); }),
            "TAboutView");
  EXPECT_EQ(ClickInMenu<TOpenGLInfoView>("HelpItem", "AboutOpenGLAction"), "TOpenGLInfoView");
  // Nothing of it closed the connection; the cursor is the operator's again.
  EXPECT_EQ(M().ConnectionState(), cncs_Connected);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(RealWindowSetupActions, AnAboutPictureThatCannotBeShownLeavesAUsableWindow) {
  StartMachine({}, false);
  if (IsSkipped() || HasFatalFailure()) return;
  Open();
  if (HasFatalFailure()) return;
  ASSERT_TRUE(QDir().mkpath(M().MachineCustomizePath()));
  const QString png = QDir(M().MachineCustomizePath()).filePath(QStringLiteral("about.png"));
  QByteArray damaged;
  {
    QImage picture(300, 200, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    QBuffer buffer(&damaged);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    damaged.truncate(damaged.size() / 2);  // a header that reads, pixels that do not
  }
  QImage tooWide(801, 600, QImage::Format_RGB32);
  tooWide.fill(Qt::darkCyan);
  const std::pair<const char*, std::function<bool()>> cases[] = {
      {"refused: 801 pixels wide", [&]() { return tooWide.save(png); }},
      {"not a picture", [&]() { return WriteBytes(png, "not a picture\n"); }},
      {"damaged", [&]() { return WriteBytes(png, damaged); }},
  };
  for (const auto& [name, write] : cases) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(write());
    // The picture area stays, empty, with the version line under it across the whole width.
    EXPECT_EQ(ClickInMenu<TAboutView>("HelpItem", "AboutAction",
                                      [](TAboutView& About) {
                                        EXPECT_TRUE(About.AboutImage()->pixmap().isNull());
                                        EXPECT_FALSE(About.CreditsShown());
                                        EXPECT_EQ(About.size(), TAboutView::PictureAreaSize + QSize(0, 64));
                                        EXPECT_TRUE(About.VersionLabel()->isVisible());
                                        EXPECT_EQ(About.VersionLabel()->width(), About.width());
                                      }),
              "TAboutView");
  }
}

TEST_F(RealWindowSetupActions, CheckForUpdatesClosesTheConnectionAndReachesTheWizard) {
  struct TSource : updatetest::UpdateSourceFixture {
    void TestBody() override {}
    using UpdateSourceFixture::SetUp;
    using UpdateSourceFixture::TearDown;
  } source;
  source.SetUp();
  if (HasFatalFailure()) return;
  source.Publish({"9.0.0", "2026-12-01", "A newer program.", "", "", {{"bin/velmoracnc", "new\n", "Application"}}});
  source.StartServer();
  updatetest::WriteFile(QDir(source.Program).filePath("update.xml"),
                        QStringLiteral("<?xml version=\"1.0\"?>\n<settings><update mode=\"3\" url=\"%1\"/></settings>")
                            .arg(source.HttpBase())
                            .toUtf8());
  StartMachine({}, true);
  if (!HasFatalFailure()) {
    Open([&](TDesktopComponents& c) {
      c.CreateUpdateManager = [&]() -> std::unique_ptr<IUpdateManagerLink> {
        std::unique_ptr<TUpdateManager> m = CreateUpdateManager(source.Program);
        m->Engine().SetPublicKey(source.PublicKey);
        m->Engine().SetCurrentVersion("1.0.0", QDate(2026, 1, 1));
        return m;
      };
    });
  }
  if (!HasFatalFailure()) {
    View->UpdateTimer().start();
    ASSERT_TRUE(View->Action("CheckForUpdatesAction")->isEnabled());
    Boxes->Answer = 0;  // Continue
    TConnectionState during = cncs_Connected;
    int page = 0;
    QString found;
    // Start: the wizard asks the source and shows what it found.
    const auto start = [&](TWebUpdateWizardView& Wizard) {
      during = M().ConnectionState();
      Wizard.StartButtonClick();
      EXPECT_TRUE(QTest::qWaitFor([&]() { return Wizard.Page() > 1; }, 10000));
      QTest::qWait(200);
      page = Wizard.Page();
      if (auto* info = Wizard.findChild<QLabel*>("VersionInfoLabel")) found = info->text();
      Picture(&Wizard, QStringLiteral("setup_update_wizard.png"));
    };
    EXPECT_EQ(ClickInMenu<TWebUpdateWizardView>("HelpItem", "CheckForUpdatesAction", start), "TWebUpdateWizardView");
    EXPECT_EQ(Boxes->Titles(), QStringList({"Connection with CNC Board active"}));
    EXPECT_EQ(during, cncs_Disconnected);
    EXPECT_EQ(page, 2);
    EXPECT_TRUE(found.contains("9.0.0")) << found.toStdString();
    EXPECT_GE(source.FileRequests("velmora.inf"), 1) << source.Requests().join(", ").toStdString();
    EXPECT_TRUE(View->UpdateTimer().isActive());
  }
  View.reset();
  source.TearDown();
}

}  // namespace
