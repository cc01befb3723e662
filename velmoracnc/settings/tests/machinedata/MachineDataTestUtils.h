// Shared by the machine data tests: a temporary folder, file helpers and a capture of the log lines.
#pragma once

#include "TestCommon.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QtGlobal>

#include "vxNGCTools.h"

#include <cmath>
#include <limits>
#include <ostream>

// Readable QString values in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace machinedata_test {

inline const double NaN = std::numeric_limits<double>::quiet_NaN();

inline QString Fixture(const QString& name) { return QStringLiteral(MACHINEDATA_FIXTURES_DIR "/") + name; }

// Appends a tool with these values (set through the setters); answers its index.
inline int AddTool(TNGCTools& tools, int32_t id, int32_t slot, double diameter = 0, double offsetZ = 0,
                   TNGCToolType type = ngctty_Generic) {
  const int i = tools.Add();
  tools.SetToolID(i, id);
  tools.SetSlotID(i, slot);
  tools.SetDiameter(i, diameter);
  tools.SetOffsetZ(i, offsetZ);
  tools.SetToolType(i, type);
  return i;
}

// Collects the lines logged while it lives (every level the categories let through).
class TLogCapture {
 public:
  TLogCapture() {
    Current() = this;
    FPrevious = qInstallMessageHandler(&Handler);
  }
  ~TLogCapture() {
    qInstallMessageHandler(FPrevious);
    Current() = nullptr;
  }
  QStringList Lines() const {
    QMutexLocker lock(&FMutex);
    return FLines;
  }
  // True when one line holds every part.
  bool HasLineWith(const QStringList& parts) const {
    for (const QString& line : Lines()) {
      bool all = true;
      for (const QString& p : parts) all = all && line.contains(p);
      if (all) return true;
    }
    return false;
  }
  // How many lines hold Part.
  qsizetype CountLinesWith(const QString& Part) const {
    qsizetype n = 0;
    for (const QString& line : Lines()) n += line.contains(Part) ? 1 : 0;
    return n;
  }
  std::string Dump() const { return Lines().join(QLatin1Char('\n')).toStdString(); }

 private:
  static TLogCapture*& Current() {
    static TLogCapture* current = nullptr;
    return current;
  }
  static void Handler(QtMsgType, const QMessageLogContext&, const QString& message) {
    if (TLogCapture* c = Current()) {
      QMutexLocker lock(&c->FMutex);
      c->FLines << message;
    }
  }
  QtMessageHandler FPrevious = nullptr;
  mutable QMutex FMutex;
  QStringList FLines;
};

// A fresh folder per test, with a "backup" folder inside.
class TMachineFolder {
 public:
  TMachineFolder() { QDir(FDir.path()).mkpath(QStringLiteral("backup")); }
  QString Path(const QString& name) const { return FDir.filePath(name); }
  QString BackupPath() const { return FDir.filePath(QStringLiteral("backup")) + QLatin1Char('/'); }

 private:
  QTemporaryDir FDir;
};

}  // namespace machinedata_test
