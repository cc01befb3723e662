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
