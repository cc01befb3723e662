// Not a test: the main window connected to the board emulator with its runtime data window (made by the window, as at
// every start) over runtime data of the project manager: a probe, an input wait, an operator value, an input group and
// a command of no known kind, with the exchange waiting for a probe (switch /srdwfi). Pictures the window, clicks the
// third row, which moves the program editor to that line, then clicks another row with the editor disabled, which
// moves nothing; then restores the window from a place far off the screen; says whether all three held.
// Usage: app_ui_runtime_data_screenshot <folder> (the emulator from VX_BOARDEMU; run under Xvfb with the xcb platform)
#include "MachineTestSupport.h"
#include "ScreenshotMachine.h"
#include "Screenshot.h"
#include "vxCompileRuntimeDataManager.h"
#include "vxDesktopView.h"
#include "vxGCodeEditor.h"
#include "vxImageRepositories.h"
#include "vxProjectManagerRoles.h"
#include "vxRuntimeDataInfoView.h"
#include "vxXMLMemento.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QScreen>
#include <QStatusBar>
#include <QTableView>
#include <QTest>

#include <cstdio>

namespace {

void Pump(int Ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < Ms) QApplication::processEvents(QEventLoop::AllEvents, 10);
}

TCompileRuntimeData Item(uint32_t Code, uint32_t Line, std::initializer_list<double> Values, uint32_t Elements = 0) {
  TCompileRuntimeData item;
  item.Id = Line;
  item.CanonCode = Code;
  item.GCodeLine = Line;
  item.Date = DateTimeNow();
  int n = 1;
  for (double v : Values) item.Data.D(n++) = v;
  item.Data.UserMediaMessageElements = Elements;
  return item;
}

void ClickRow(QTableView& Grid, int Row) {
  const QRect cell = Grid.visualRect(Grid.model()->index(Row, 2));
  QTest::mouseClick(Grid.viewport(), Qt::LeftButton, {}, cell.center());
  Pump(200);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  mmtest::ScreenshotMachine machine;
  if (const int code = machine.Start(argc, argv)) return code;
  TCNCManager& m = *machine.Env.Manager;
  const QString& folder = machine.Folder;
  // The waiting text is shown only with this switch.
  SetCmdLineParams(CmdLineParams() << QStringLiteral("/srdwfi"));
  ParseCommandLine(false);
  TImageRepositoriesScope repositories;

  TDesktopView view(m, DefaultDesktopComponents());
  view.resize(TDesktopView::BoundedMinimumSize(view.screen()));
  view.move(0, 0);
  view.show();
  QString program;
  for (int line = 1; line <= 120; ++line) program += QStringLiteral("G1 X%1 Y%2 F600\n").arg(line).arg(line % 7);
  view.GCodeEditor()->SetText(program);
  view.GCodeEditor()->SetCaretY(1);

  TRuntimeDataInfoView* window = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* r = qobject_cast<TRuntimeDataInfoView*>(w)) window = r;
  if (!window) {
    std::fprintf(stderr, "the main window made no runtime data window\n");
    return 1;
  }
  window->move(view.width() / 2 - 100, 160);
  window->show();
  Pump(600);
  QScreen* screen = QGuiApplication::primaryScreen();
  const auto grabWindow = [&](const QString& Name) {
    const QRect frame = window->frameGeometry();
    SavePicture(screen->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height()), folder + Name);
  };
  grabWindow("/runtime_data_empty.png");

  TCompileRuntimeDataManager& data = m.ProjectManager()->CompileRuntimeDataManager();
  data.Push(Item(rdcc_StraightProbe, 12, {-2, 10.25, -3.123456, -50, 0, 0, 0}));
  data.Push(Item(rdcc_WaitInput, 20, {1, 0}));
  data.Push(Item(rdcc_UserMessage, 88, {1, 2.25, 0}, 3));
  data.Push(Item(rdcc_ReadInputGroup, 95, {1, 0, 1, 1, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 1, 0}));
  data.Push(Item(29, 101, {}));
  data.WaitingForData(110, rdcc_StraightProbe, 110, 3);

  Pump(1500);  // the next refresh
  grabWindow("/runtime_data.png");
  QTableView& grid = *window->Grid();
  ClickRow(grid, 2);
  const int32_t moved = view.GCodeEditor()->GetCaretY();
  SaveWidgetPicture(view, folder + "/runtime_data_mainwindow.png");
  SaveScreenPicture(folder + "/runtime_data_screen.png", "the main window with the runtime data window, row 3 chosen");
  view.GCodeEditor()->SetEnabled(false);
  ClickRow(grid, 0);
  const int32_t unmoved = view.GCodeEditor()->GetCaretY();
  view.GCodeEditor()->SetEnabled(true);
  std::printf("status: \"%s\"\n", qPrintable(window->StatusText()));
  std::printf("row 3 chosen: editor at line %d (88 expected); row 1 chosen with the editor disabled: line %d (%d)\n",
              moved, unmoved, moved);
  // A place far off this display's screen, as a desktop file from a larger screen may hold it.
  const IMementoPtr desktop = CreateXMLMemento(QStringLiteral("velmora_cnc"));
  const IMementoPtr info = desktop->CreateChild("runtime_data_info")->CreateChild("window_info");
  info->PutInteger("left", screen->geometry().width() + 3000);
  info->PutInteger("top", screen->geometry().height() + 2000);
  info->PutBoolean("visible", true);
  window->LoadFromMemento(desktop);
  Pump(300);
  const QRect onScreen = window->frameGeometry().intersected(screen->geometry());
  SaveScreenPicture(folder + "/runtime_data_far_place.png", "the window brought back from far off the screen");
  std::printf("screen %dx%d: of a window placed far off it, %dx%d stay on it (100x37 expected); stay-on-top: %s\n",
              screen->geometry().width(), screen->geometry().height(), onScreen.width(), onScreen.height(),
              window->windowFlags().testFlag(Qt::WindowStaysOnTopHint) ? "yes" : "no");
  data.Clear();
  m.DetachActivities(false);
  return moved == 88 && unmoved == moved && onScreen.size() == QSize(100, 37) ? 0 : 1;
}
