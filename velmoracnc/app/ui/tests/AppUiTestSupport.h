// What the window tests share: counting paint events of a widget, and serving events until a condition holds.
#pragma once

#include "TestCommon.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QObject>
#include <QWidget>

#include <functional>

namespace apptest {

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
 public:
  explicit PaintCounter(QWidget* Widget) : FWidget(Widget) { Widget->installEventFilter(this); }
  ~PaintCounter() override {
    if (FWidget) FWidget->removeEventFilter(this);
  }
  int Count = 0;

 protected:
  bool eventFilter(QObject*, QEvent* Event) override {
    if (Event->type() == QEvent::Paint) ++Count;
    return false;
  }

 private:
  QWidget* FWidget;
};

inline void Settle(int Rounds = 5) {
  for (int i = 0; i < Rounds; ++i) QApplication::processEvents(QEventLoop::AllEvents, 5);
}

}  // namespace apptest
