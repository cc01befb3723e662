/*
 * Wraps a server's start so that a false answer and a standard exception end in the same recorded
 * failure.
 */
#include "vxServiceServerBase.h"

#include <exception>

bool TServiceServerBase::StartOnce(const std::function<bool(QString& Error)>& DoStart,
                                   const std::function<void(const QString& Error)>& Report,
                                   const std::function<bool()>& PortInUse) {
  if (FActive) return true;
  QString error;
  bool ok = false;
  try {
    ok = DoStart(error);
  } catch (const std::exception& e) {
    error = QString::fromLocal8Bit(e.what());
  }
  if (!ok) {
    FLastError = error;
    // Stored before Report runs, so a report that reads the error state finds this failure.
    FLastErrorPortInUse = PortInUse();
    Report(error);
    return false;
  }
  FLastError.clear();
  FLastErrorPortInUse = false;
  FActive = true;
  return true;
}
