// Fixture of the board settings tests against the board emulator: a folder for the symbol cache, the emulator and
// one board object connected to it with its symbol table.
#pragma once

#include "EmulatorProcess.h"
#include "vxTargetKyron.h"

#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

class EmulatedBoardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(EmulatorProcess::Available()) << EmulatorProcess::Missing();
    ASSERT_TRUE(Dir.isValid());
  }

  // Starts the emulator with args and connects the board object with its symbol table.
  void Connect(const QStringList& Args = {}) {
    ASSERT_TRUE(Emu.Start(Args)) << Emu.Error().toStdString();
    QString error;
    ASSERT_TRUE(Emu.ConnectTarget(Target, Dir.path(), true, error)) << error.toStdString();
  }

  QTemporaryDir Dir;
  EmulatorProcess Emu;
  TTargetKyron Target;
};
