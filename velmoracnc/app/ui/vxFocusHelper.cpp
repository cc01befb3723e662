/*
 * Follows the application's focus changes and moves a single QFocusFrame onto the newly focused
 * widget when it is a slider or has a listed object name, and takes it off otherwise.
 */
#include "vxFocusHelper.h"

#include <QAbstractSlider>
#include <QApplication>
#include <QFocusFrame>

#include <algorithm>
#include <iterator>

namespace {

const char* const kFramedControls[] = {"ToolsGrid", "JogControls", "JogSpaceMode", "JogSpace", "MDICodeEditor"};

}  // namespace

bool WantsFocusFrame(const QWidget* Widget) {
  if (!Widget) return false;
  if (qobject_cast<const QAbstractSlider*>(Widget)) return true;
  const QString name = Widget->objectName();
  return std::any_of(std::begin(kFramedControls), std::end(kFramedControls),
                     [&](const char* n) { return name == QLatin1String(n); });
}

TFocusHelper::TFocusHelper(QWidget* Window) : QObject(Window), FWindow(Window) {
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* Now) { FocusChanged(Now); });
}

void TFocusHelper::FocusChanged(QWidget* Now) {
  if (!WantsFocusFrame(Now) || !FWindow->isAncestorOf(Now)) {
    if (FFrame) FFrame->setWidget(nullptr);
    return;
  }
  // Made on first need. The QPointer turns null if the frame is deleted, and the next framed
  // control then gets a new one.
  if (!FFrame) FFrame = new QFocusFrame(FWindow);
  FFrame->setWidget(Now);
}
