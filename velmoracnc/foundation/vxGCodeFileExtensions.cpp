/*
 * Turns the shared extension table into one mask string, keeping the table's order.
 */
#include "vxGCodeFileExtensions.h"

#include <QStringList>

QString GCodeFileMasks() {
  QStringList masks;
  for (std::string_view extension : kGCodeFileExtensions)
    masks << QStringLiteral("*.") + QLatin1String(extension.data(), static_cast<qsizetype>(extension.size()));
  return masks.join(QLatin1Char(';'));
}
