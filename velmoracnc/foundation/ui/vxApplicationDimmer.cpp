/*
 * Darkens what lies behind a modal dialog by means of an event filter on the application object.
 * While a mode other than apdm_None is set, the show event of a modal window leads to Dim, which
 * creates the layers, and its hide event leads to Undim, which deletes them. FDimmed and
 * FGrayForms carry the state between the two. SetDimmerMode installs and removes the filter.
 */
#include "vxApplicationDimmer.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QScreen>

#include <memory>

namespace {

// A black, semi-transparent layer: a child laid over a window, or a window of its own over a screen.
class TDimLayer : public QWidget {
 public:
  TDimLayer(QWidget* Parent, Qt::WindowFlags Flags) : QWidget(Parent, Flags) {
    setObjectName(QStringLiteral("ApplicationDimmerLayer"));
    setEnabled(false);
    // Without a system background Qt leaves the pixels under a child layer as they are, so the
    // window shows through; a layer without a parent needs the translucent attribute for that.
    setAttribute(Qt::WA_NoSystemBackground);
    if (!Parent) setAttribute(Qt::WA_TranslucentBackground);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    // At alpha 160 a white pixel keeps 255 - 160 = 95 of its 255 brightness.
    p.fillRect(rect(), QColor(0, 0, 0, TApplicationDimmer::kLayerAlpha));
  }
};

bool IsTransientWindow(const QWidget* Window) {
  const Qt::WindowType type = Window->windowType();
  return type == Qt::Popup || type == Qt::ToolTip || type == Qt::Desktop;
}

}  // namespace

TApplicationDimmer::TApplicationDimmer() { setObjectName(QStringLiteral("ApplicationDimmer")); }

TApplicationDimmer::~TApplicationDimmer() {
  SetWatching(false);
  Undim();
}

TApplicationDimmer& ApplicationDimmer() {
  static TApplicationDimmer* dimmer = []() {
    auto* d = new TApplicationDimmer();
    // Freed with the application object, after every window.
    if (QCoreApplication* app = QCoreApplication::instance()) d->setParent(app);
    return d;
  }();
  return *dimmer;
}

void TApplicationDimmer::SetDimmerMode(int Mode) {
  if (Mode < apdm_None || Mode > apdm_Desktop || Mode == FDimmerMode) return;
  FDimmerMode = static_cast<TApplicationDimmerMode>(Mode);
  if (FDimmerMode == apdm_None) {
    SetWatching(false);
    Undim();
    return;
  }
  SetWatching(true);
  // A dialog opened before the filter was installed has already had its show event, so it is
  // looked up here.
  if (QApplication::activeModalWidget())
    Dim(QApplication::activeModalWidget());
  else
    Undim();
}

void TApplicationDimmer::SetWatching(bool Value) {
  // qApp is already null when the application object deletes the dimmer as its child, so the
  // destructor's call ends here in that case.
  if (Value == FWatching || !qApp) return;
  FWatching = Value;
  if (Value)
    qApp->installEventFilter(this);
  else
    qApp->removeEventFilter(this);
}

// QDialog::exec sets the modality before it shows the dialog, so the show event can already be
// judged by it. A null or non-widget object gives false.
bool TApplicationDimmer::IsModalWindow(const QObject* Object) {
  const auto* w = qobject_cast<const QWidget*>(Object);
  return w && w->isWindow() && w->windowModality() != Qt::NonModal;
}

bool TApplicationDimmer::eventFilter(QObject* Watched, QEvent* Event) {
  switch (Event->type()) {
    case QEvent::Show:
      if (IsModalWindow(Watched)) Dim(static_cast<QWidget*>(Watched));
      break;
    case QEvent::Hide:
      if (IsModalWindow(Watched)) Undim();
      break;
    // The window already has its new size when this event arrives, so rect() is current.
    case QEvent::Resize:
      // A dimmed window keeps its layer over its whole area.
      if (FDimmed && FDimmerMode == apdm_Form)
        for (const QPointer<QWidget>& layer : FGrayForms)
          if (layer && layer->parentWidget() == Watched) layer->setGeometry(layer->parentWidget()->rect());
      break;
    default: break;
  }
  return QObject::eventFilter(Watched, Event);
}

void TApplicationDimmer::Dim(const QWidget* ModalWindow) {
  // Nested modal dialogs add nothing: the layers of the first one stay.
  if (FDimmed || FDimmerMode == apdm_None) return;
  FDimmed = true;
  if (FDimmerMode == apdm_Form) {
    for (QWidget* window : QApplication::topLevelWidgets()) {
      // The dialogs themselves (the opening one and any modal one already open) stay uncovered.
      if (!window->isVisible() || window == ModalWindow || IsModalWindow(window) || IsTransientWindow(window)) continue;
      auto* layer = new TDimLayer(window, Qt::Widget);
      layer->setGeometry(window->rect());
      layer->raise();
      layer->show();
      FGrayForms.append(layer);
    }
  } else {
    for (QScreen* screen : QGuiApplication::screens()) {
      // The layer must not take the keyboard focus away from the dialog, and as a tool window it
      // gets no taskbar entry of its own.
      auto* layer = new TDimLayer(
          nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus);
      layer->setGeometry(screen->geometry());
      layer->show();
      FGrayForms.append(layer);
    }
    // The dialog stays above the screen layers.
    if (ModalWindow) const_cast<QWidget*>(ModalWindow)->raise();
  }
}

void TApplicationDimmer::Undim() {
  FDimmed = false;
  // The member list is emptied before the deletions, so LayerCount no longer sees layers that are
  // going away. A layer destroyed earlier with its window is a null pointer here, and deleting
  // null does nothing.
  const QList<QPointer<QWidget>> layers = std::exchange(FGrayForms, {});
  for (const QPointer<QWidget>& layer : layers) delete layer.data();
}

int32_t TApplicationDimmer::LayerCount() const {
  int32_t n = 0;
  for (const QPointer<QWidget>& layer : FGrayForms)
    if (layer) ++n;
  return n;
}

// Screen layers have no parent widget, so they add nothing to this list.
QList<QWidget*> TApplicationDimmer::DimmedWindows() const {
  QList<QWidget*> windows;
  for (const QPointer<QWidget>& layer : FGrayForms)
    if (layer && layer->parentWidget()) windows << layer->parentWidget();
  return windows;
}

// The initialiser reads the current mode before the body changes it, so nested scopes unwind step
// by step to the outermost mode.
TApplicationDimmerModeScope::TApplicationDimmerModeScope(TApplicationDimmerMode Mode)
    : FSaved(ApplicationDimmer().DimmerMode()) {
  ApplicationDimmer().SetDimmerMode(Mode);
}

TApplicationDimmerModeScope::~TApplicationDimmerModeScope() { ApplicationDimmer().SetDimmerMode(FSaved); }
