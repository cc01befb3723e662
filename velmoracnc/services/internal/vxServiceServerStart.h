// How a service server starts: once (an active server answers true at once), with a start that throws failing with
// the exception's message, and a failed start leaving the server inactive with its cause handed to the server's report.
#pragma once

#include <QString>

#include <exception>

// DoStart(QString& Error) answers whether the server listens; Report(const QString& Error) records why it does not.
template <class TDoStart, class TReport>
bool StartServiceServer(bool& Active, QString& LastError, TDoStart&& DoStart, TReport&& Report) {
  if (Active) return true;
  QString error;
  bool ok = false;
  try {
    ok = DoStart(error);
  } catch (const std::exception& e) {
    error = QString::fromLocal8Bit(e.what());
  }
  if (!ok) {
    Report(error);
    return false;
  }
  LastError.clear();
  Active = true;
  return true;
}
