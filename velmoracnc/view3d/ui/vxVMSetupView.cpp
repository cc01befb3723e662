/*
 * Builds a tool window around one frame, polls the frame's action states while the window is
 * visible, and carries placement and visibility to and from a memento. Visibility needs extra
 * state, because the window may already be closed when it is saved: the event filter notes it at
 * the first quit event, and the save then uses the noted value. A later show event drops the note,
 * so saving goes back to the live state.
 */
#include "vxVMSetupView.h"

#include "vxGNUGetTextUtils.h"
#include "vxWindowPlacement.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Load and save both go through these two keys; changing either one makes stored placements
// unreachable.
const char* const kVMMementoName = "vm_info";
const char* const kVMWindowInfoName = "window_info";

}  // namespace

TVMSetupView::TVMSetupView(const TVMSetupContext& Context, QWidget* Parent)
    : QWidget(Parent, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
  setObjectName(QStringLiteral("VMSetupView"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(3, 3, 3, 3);
  auto* rootPanel = new QWidget(this);
  rootPanel->setObjectName(QStringLiteral("RootPanel"));
  auto* rootLayout = new QVBoxLayout(rootPanel);
  rootLayout->setContentsMargins(0, 0, 0, 0);
  FVMSetupFrame = new TVMSetupFrame(Context, rootPanel);
  rootLayout->addWidget(FVMSetupFrame);
  layout->addWidget(rootPanel);
  setMinimumSize(MinimumWidth, MinimumHeight);
  // The client width 457 is below the minimum 465, so the window opens 465 wide and 465 high.
  resize(std::max(ClientWidth, MinimumWidth), ClientHeight);
  // The action states follow the model (Save while it is modified) as an action list's idle update would.
  auto* timer = new QTimer(this);
  timer->setInterval(250);
  connect(timer, &QTimer::timeout, FVMSetupFrame, [this] {
    if (isVisible()) FVMSetupFrame->UpdateActions();
  });
  timer->start();
  ReTranslate();
  // Installed on the application object, the filter sees the events of other objects too, hence
  // the test for qApp in eventFilter.
  qApp->installEventFilter(this);
}

bool TVMSetupView::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == qApp && Event->type() == QEvent::Quit && !FQuitRequested) {
    FQuitRequested = true;
    // Only the first quit event is noted; a second one could find the window closed and record it
    // as hidden.
    FVisibleAtQuit = isVisible();
  }
  return QWidget::eventFilter(Watched, Event);
}

void TVMSetupView::showEvent(QShowEvent* Event) {
  // Shown again: a quit that was asked for did not happen.
  FQuitRequested = false;
  QWidget::showEvent(Event);
}

TVMSetupView::~TVMSetupView() = default;

void TVMSetupView::ReTranslate() {
  setWindowTitle(QStringLiteral(" ") + _("Virtual Machine Editor"));
  FVMSetupFrame->ReTranslate();
  FVMSetupFrame->UpdateObjects();
}

void TVMSetupView::LoadFromMemento(const IMementoPtr& Memento) {
  const IMementoPtr own = Memento ? Memento->GetChild(QLatin1String(kVMMementoName)) : nullptr;
  const IMementoPtr info = own ? own->GetChild(QLatin1String(kVMWindowInfoName)) : nullptr;
  if (!info) return;
  QRect r = geometry();
  int32_t v = 0;
  // A missing key leaves its part of the current geometry as it is. moveLeft and moveTop shift the
  // rectangle without resizing it; setWidth and setHeight then keep the corner just set.
  if (info->GetInteger(QStringLiteral("left"), v)) r.moveLeft(v);
  if (info->GetInteger(QStringLiteral("top"), v)) r.moveTop(v);
  if (info->GetInteger(QStringLiteral("width"), v)) r.setWidth(v);
  if (info->GetInteger(QStringLiteral("height"), v)) r.setHeight(v);
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    r = HoldWindowOnScreen(r, QRect(QPoint(0, 0), screen->size()), QSize(MinimumWidth, MinimumHeight));
  setGeometry(r);
  bool visible = false;
  info->GetBoolean(QStringLiteral("visible"), visible);
  setVisible(visible);
}

void TVMSetupView::SaveToMemento(const IMementoPtr& Memento) {
  if (!Memento) return;
  const IMementoPtr info =
      Memento->ForceChild(QLatin1String(kVMMementoName))->ForceChild(QLatin1String(kVMWindowInfoName));
  // The restored placement, not that of a maximised or minimised window.
  const QRect r = isMaximized() || isMinimized() ? normalGeometry() : geometry();
  info->PutInteger(QStringLiteral("left"), r.left());
  info->PutInteger(QStringLiteral("top"), r.top());
  info->PutInteger(QStringLiteral("width"), r.width());
  info->PutInteger(QStringLiteral("height"), r.height());
  info->PutBoolean(QStringLiteral("visible"), FQuitRequested ? FVisibleAtQuit : isVisible());
}
