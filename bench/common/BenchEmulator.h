// The board emulator built with the suite, started for a benchmark on a free loopback port.
#pragma once

#include <QString>
#include <QStringList>

#include "EmulatorProcess.h"

inline bool StartBenchEmulator(EmulatorProcess& Emu, QString& Error, const QStringList& Extra = {}) {
#ifdef VX_BOARDEMU_PATH
  qputenv("VX_BOARDEMU", QByteArray(VX_BOARDEMU_PATH));
  if (Emu.Start(Extra)) return true;
  Error = Emu.Error();
#else
  (void)Emu;
  (void)Extra;
  Error = QStringLiteral("the board emulator is not built");
#endif
  return false;
}
