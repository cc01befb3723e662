#include "vxServiceServerBase.h"

#include <exception>

bool TServiceServerBase::StartOnce(const std::function<bool(QString& Error)>& DoStart,
                                   const std::function<void(const QString& Error)>& Report) {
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
    Report(error);
    return false;
  }
  FLastError.clear();
  FActive = true;
  return true;
}
