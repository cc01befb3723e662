// The start of a picture program against the board emulator: its folder argument, the emulator, a new machine on it
// and the connection.
#pragma once

#include "EmulatorProcess.h"
#include "MachineTestSupport.h"
#include "vxConnectionManager.h"
#include "vxProgramSettings.h"

#include <QDir>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <functional>

namespace mmtest {

struct ScreenshotMachine {
  EmulatorProcess Emu;
  MachineEnv Env;
  QString Folder;
  QStringList EmulatorArgs;  // added to the emulator's command line

  // 0 once the machine is connected to the emulator, else the program's exit code (2 for a wrong use) with its
  // reason on the standard error. Prepare changes the machine before it connects.
  int Start(int argc, char** argv, const std::function<void(TCNCManager&)>& Prepare = {}) {
    if (argc != 2 || !EmulatorProcess::Available()) {
      std::fprintf(stderr, "usage: VX_BOARDEMU=<boardemu> %s <folder>\n", argv[0]);
      return 2;
    }
    Folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(Folder);
    if (!Emu.Start(EmulatorArgs)) {
      std::fprintf(stderr, "emulator: %s\n", qPrintable(Emu.Error()));
      return 1;
    }
    Env.Boxes.Answer = 0;
    if (Env.Start({"/machine=Mill-3X"}) != csur_Ok) return 1;
    TCNCManager& m = *Env.Manager;
    m.ProgramSettings()->ResourceIP = Emu.ResourceIP();
    m.ProgramSettings()->EnableOverwriteCNCBoardSettingsAtConnection = true;
    if (Prepare) Prepare(m);
    return m.ConnectionManager()->Connect(false, false, true, false) ? 0 : 1;
  }
};

}  // namespace mmtest
