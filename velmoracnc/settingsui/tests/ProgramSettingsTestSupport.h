// The program settings window opened on a CNC manager connected to the board emulator, with helpers that act on its
// controls as the user does (the user signals, not programmatic updates).
#pragma once

#include "ConnectedMachine.h"
#include "TestCommon.h"
#include "vxProgramSettings.h"
#include "vxProgramSettingsFrame.h"
#include "vxProgramSettingsView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

#include <functional>

namespace pstest {

// Acts in the first visible top-level window of that type once it shows.
template <typename T>
void InWindow(std::function<void(T&)> Act) {
  QTimer::singleShot(0, [Act]() {
    T* view = nullptr;
    PumpUntil([&view]() {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* v = qobject_cast<T*>(w); v && v->isVisible()) view = v;
      return view != nullptr;
    });
    if (view) Act(*view);
  });
}

template <typename T>
T* Widget(TProgramSettingsView& View, const QString& Name) {
  return qobject_cast<T*>(View.Frame()->FindComponent(Name));
}
inline bool IsEnabled(TProgramSettingsView& View, const QString& Name) {
  QWidget* w = View.Frame()->FindComponent(Name);
  EXPECT_NE(w, nullptr) << Name.toStdString();
  return w && w->isEnabled();
}
// Types the text and leaves the edit.
inline void Type(TProgramSettingsView& View, const QString& Name, const QString& Text) {
  auto* edit = Widget<QLineEdit>(View, Name);
  ASSERT_NE(edit, nullptr) << Name.toStdString();
  edit->setText(Text);
  emit edit->editingFinished();
}
inline void Choose(TProgramSettingsView& View, const QString& Name, int Index) {
  auto* combo = Widget<QComboBox>(View, Name);
  ASSERT_NE(combo, nullptr) << Name.toStdString();
  combo->setCurrentIndex(Index);
  emit combo->activated(Index);
}
// A check box, radio button or push button clicked.
inline void Click(TProgramSettingsView& View, const QString& Name) {
  auto* button = Widget<QAbstractButton>(View, Name);
  ASSERT_NE(button, nullptr) << Name.toStdString();
  button->click();
}
inline QString Text(TProgramSettingsView& View, const QString& Name) {
  if (auto* edit = Widget<QLineEdit>(View, Name)) return edit->text();
  if (auto* label = Widget<QLabel>(View, Name)) return label->text();
  return QStringLiteral("<no control %1>").arg(Name);
}

}  // namespace pstest
