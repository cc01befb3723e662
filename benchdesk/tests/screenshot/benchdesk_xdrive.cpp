// Drives the real benchdesk program on an X display the way a user does (pointer and keys through the XTEST
// extension) and saves a picture of each of its pages: it types the API port, connects, shows every page, enters a
// program on the "G-Code" page and starts it from the "CNC" page. Not a test: the look is checked by eye.
//
// Usage (under xvfb-run, with benchdesk already running on the display):
//   benchdesk_xdrive <folder> <api port>
// Where the buttons are is learned from a window of the same class built here on the same display.
#include "vxDesktopView.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QThread>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <dlfcn.h>

#include <cstdio>
#include <functional>

namespace {

// The XTEST calls, taken from the library at run time (its development header is not installed).
using TFakeButton = int (*)(Display*, unsigned, int, unsigned long);
using TFakeMotion = int (*)(Display*, int, int, int, unsigned long);
using TFakeKey = int (*)(Display*, unsigned, int, unsigned long);

const char* const Title = "API Client Engine Demo";

class TDriver {
 public:
  bool Open(QString& Error) {
    FDisplay = XOpenDisplay(nullptr);
    void* xtst = dlopen("libXtst.so.6", RTLD_NOW);
    if (!FDisplay || !xtst) return Error = QStringLiteral("no display or no XTEST library"), false;
    FButton = reinterpret_cast<TFakeButton>(dlsym(xtst, "XTestFakeButtonEvent"));
    FMotion = reinterpret_cast<TFakeMotion>(dlsym(xtst, "XTestFakeMotionEvent"));
    FKey = reinterpret_cast<TFakeKey>(dlsym(xtst, "XTestFakeKeyEvent"));
    return FButton && FMotion && FKey;
  }
  // The top-left corner of the program's window on the screen; false while it is not there.
  bool FindProgram() {
    Window root = DefaultRootWindow(FDisplay), parent, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(FDisplay, root, &root, &parent, &children, &count)) return false;
    bool found = false;
    for (unsigned i = 0; i < count && !found; ++i) {
      char* name = nullptr;
      if (XFetchName(FDisplay, children[i], &name) && name) {
        XWindowAttributes a;
        if (QByteArray(name) == Title && XGetWindowAttributes(FDisplay, children[i], &a) && a.map_state == IsViewable) {
          FOrigin = QPoint(a.x, a.y);
          found = true;
        }
        XFree(name);
      }
    }
    if (children) XFree(children);
    return found;
  }
  void Click(QPoint InWindow) {
    const QPoint at = FOrigin + InWindow;
    FMotion(FDisplay, -1, at.x(), at.y(), CurrentTime);
    FButton(FDisplay, 1, True, CurrentTime);
    FButton(FDisplay, 1, False, CurrentTime);
    XFlush(FDisplay);
    Settle(300);
  }
  void Key(KeySym Sym, bool Shift = false, bool Control = false) {
    const unsigned shift = XKeysymToKeycode(FDisplay, XK_Shift_L), control = XKeysymToKeycode(FDisplay, XK_Control_L);
    if (Shift) FKey(FDisplay, shift, True, CurrentTime);
    if (Control) FKey(FDisplay, control, True, CurrentTime);
    const unsigned code = XKeysymToKeycode(FDisplay, Sym);
    FKey(FDisplay, code, True, CurrentTime);
    FKey(FDisplay, code, False, CurrentTime);
    if (Control) FKey(FDisplay, control, False, CurrentTime);
    if (Shift) FKey(FDisplay, shift, False, CurrentTime);
    XFlush(FDisplay);
    Settle(20);
  }
  void Type(const QString& Text) {
    for (QChar c : Text) {
      if (c == u'\n')
        Key(XK_Return);
      else if (c == u' ')
        Key(XK_space);
      else if (c == u'.')
        Key(XK_period);
      else
        Key(XStringToKeysym(QString(c.toLower()).toLatin1().constData()), c.isUpper());
    }
  }
  static void Settle(int Ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < Ms) {
      QApplication::processEvents(QEventLoop::AllEvents, 10);
      QThread::msleep(5);
    }
  }

 private:
  Display* FDisplay = nullptr;
  TFakeButton FButton = nullptr;
  TFakeMotion FMotion = nullptr;
  TFakeKey FKey = nullptr;
  QPoint FOrigin;
};

// The centre of a child of the reference window, in window coordinates.
QPoint CentreOf(QWidget& Window, QWidget* Child) { return Child->mapTo(&Window, Child->rect().center()); }

QPushButton* ButtonOf(QWidget& Window, const QString& Caption) {
  for (QPushButton* b : Window.findChildren<QPushButton*>())
    if (b->text() == Caption && b->isVisible()) return b;
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc != 3) {
    std::fprintf(stderr, "usage: benchdesk_xdrive <folder> <api port>\n");
    return 2;
  }
  const QString folder = QString::fromLocal8Bit(argv[1]);
  QDir().mkpath(folder);
  TDriver driver;
  QString error;
  if (!driver.Open(error)) return std::fprintf(stderr, "%s\n", qPrintable(error)), 1;
  QElapsedTimer wait;
  wait.start();
  while (!driver.FindProgram()) {
    if (wait.elapsed() > 20000) return std::fprintf(stderr, "benchdesk is not on the display\n"), 1;
    TDriver::Settle(100);
  }

  // The reference: a window of the same class, off the screen, never connected.
  TDesktopView reference;
  reference.UpdateTimer().stop();
  reference.setWindowTitle(QStringLiteral("reference"));
  reference.move(3000, 3000);
  reference.show();
  TDriver::Settle(300);
  auto* tabs = reference.findChild<QTabWidget*>(QStringLiteral("TabControl"));
  QTabBar* bar = tabs->tabBar();
  auto tabCentre = [&](int i) { return bar->mapTo(&reference, bar->tabRect(i).center()); };
  auto shot = [&](const QString& name) {
    TDriver::Settle(900);
    QApplication::primaryScreen()->grabWindow(0).save(folder + u'/' + name + QStringLiteral(".png"));
  };

  // Port, connect.
  driver.Click(CentreOf(reference, reference.findChild<QLineEdit*>(QStringLiteral("APIServerPortEdit"))));
  driver.Key(XK_a, false, true);
  driver.Type(QString::fromLocal8Bit(argv[2]));
  driver.Key(XK_Tab);
  driver.Click(CentreOf(reference, ButtonOf(reference, QStringLiteral("Connect"))));

  // Every page.
  for (int i = 0; i < tabs->count(); ++i) {
    tabs->setCurrentIndex(i);
    driver.Click(tabCentre(i));
    shot(QStringLiteral("page-%1-%2").arg(i + 1, 2, 10, QChar(u'0')).arg(tabs->tabText(i).remove(u' ').remove(u'/')));
  }

  // A program typed on the "G-Code" page, set, and started from the "CNC" page.
  tabs->setCurrentIndex(1);
  driver.Click(tabCentre(1));
  driver.Click(CentreOf(reference, reference.findChild<QPlainTextEdit*>(QStringLiteral("ProgramGCodeSetTextMemo"))));
  driver.Type(QStringLiteral("G90 G21\nG1 X40 Y20 F1200\nG1 X0 Y0\nM30"));
  driver.Click(CentreOf(reference, ButtonOf(reference, QStringLiteral("Set"))));
  shot(QStringLiteral("job-1-program-set"));
  tabs->setCurrentIndex(2);
  driver.Click(tabCentre(2));
  TDriver::Settle(1500);  // the server analyses the program before it may start
  driver.Click(CentreOf(reference, ButtonOf(reference, QStringLiteral("Start"))));
  shot(QStringLiteral("job-2-started"));
  TDriver::Settle(1500);
  shot(QStringLiteral("job-3-running"));
  return 0;
}
