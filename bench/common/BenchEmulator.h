// The board emulator built with the suite, started for a benchmark on a free loopback port.
#pragma once

#include <QString>
#include <QStringList>

#include "EmulatorProcess.h"

inline bool StartBenchEmulator(EmulatorProcess& emu, QString& error, const QStringList& extra = {}) {
#ifdef VX_BOARDEMU_PATH
  qputenv("VX_BOARDEMU", QByteArray(VX_BOARDEMU_PATH));
  if (emu.Start(extra)) return true;
  error = emu.Error();
#else
  (void)emu;
  (void)extra;
  error = QStringLiteral("the board emulator is not built");
#endif
  return false;
}
