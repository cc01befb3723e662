// The board settings window opened on a CNC manager connected to the board emulator, with helpers that act on its
// controls as the user does (the user signals, not programmatic updates).
#pragma once

#include "ConnectedMachine.h"
#include "TestCommon.h"
#include "vxControllerSettings.h"
#include "vxControllerSettingsFrame.h"
#include "vxControllerSettingsView.h"

#include <QComboBox>
#include <QLineEdit>

#include <memory>

class SettingsWindow : public mmtest::ConnectedMachine {
 protected:
  void TearDown() override {
    View.reset();
    mmtest::ConnectedMachine::TearDown();
  }

  // Opens a fresh window and waits until its frame has built itself.
  TControllerSettingsView& Open() {
    View = std::make_unique<TControllerSettingsView>(M(), M(), M());
    EXPECT_TRUE(PumpUntil([this]() { return !View->Frame()->InInit(); }));
    return *View;
  }
  TControllerSettingsFrame& Frame() { return *View->Frame(); }
  template <typename T>
  T* Control(const QString& Name) {
    return qobject_cast<T*>(Frame().FindComponent(Name));
  }
  // Types the text and leaves the edit.
  void Type(const QString& Name, const QString& Text) {
    auto* edit = Control<QLineEdit>(Name);
    ASSERT_NE(edit, nullptr) << Name.toStdString();
    edit->setText(Text);
    emit edit->editingFinished();
  }
  void Choose(const QString& Name, int Index) {
    auto* combo = Control<QComboBox>(Name);
    ASSERT_NE(combo, nullptr) << Name.toStdString();
    combo->setCurrentIndex(Index);
    emit combo->activated(Index);
  }
  // Lets the monitor see the board's permission to take parameters.
  bool ParametersUpdateAllowedIs(bool Value) {
    return PumpUntil([&]() {
      Monitor().UpdateBlockA(0);
      return Monitor().ParametersUpdateAllowed() == Value;
    });
  }
  uint32_t BoardCrc() { return uint32_t(Control({{"cmd", "settings"}, {"op", "get"}}).value("crc").toInteger()); }
  QJsonObject Control(const QJsonObject& Request) { return mmtest::ConnectedMachine::Control(Request); }
  QString SettingsFile() { return M().MachinePath() + "settings.xml"; }

  std::unique_ptr<TControllerSettingsView> View;
};
