// The board emulator carries its own transcription of the current settings item table (boardemu/data). Both were
// typed from the same description independently; this test makes sure they agree row by row, so that a slip in one
// of them cannot pass the checksum comparison with the board unnoticed.

#include "vxControllerSettingsData.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTextStream>

namespace {

QString UnitsName(TUnitsDataType Units) {
  switch (Units) {
    case udtpSpace: return QStringLiteral("space");
    case udtpAngle: return QStringLiteral("angle");
    case udtpSpeed: return QStringLiteral("speed");
    case udtpDummy: return QStringLiteral("dummy");
  }
  return QStringLiteral("?");
}

QString Field(const QString& Text) { return Text.isEmpty() ? QStringLiteral("-") : Text; }

}  // namespace

TEST(ControllerSettingsCrossCheck, EmulatorTableMatchesRowByRow) {
  const QByteArray source = qgetenv("VX_SOURCE_DIR");
  ASSERT_FALSE(source.isEmpty()) << "run through ctest";
  QFile file(QString::fromLocal8Bit(source) + QStringLiteral("/boardemu/data/settings_items_v14.txt"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text)) << file.fileName().toStdString();

  QStringList rows;
  QTextStream in(&file);
  while (!in.atEnd()) {
    const QString line = in.readLine().trimmed();
    if (!line.isEmpty() && !line.startsWith(u'#')) rows.append(line.simplified());
  }

  const TControllerSettingsTable* table = GetControllerSettingsTable(14);
  ASSERT_NE(table, nullptr);
  ASSERT_EQ(rows.size(), static_cast<qsizetype>(table->Infos.size()));
  for (size_t i = 0; i < table->Infos.size(); ++i) {
    const TControllerSettingsInfo& item = table->Infos[i];
    const QString ours = QStringList{item.Name,
                                     QString(item.Size),
                                     Field(item.Min),
                                     Field(item.Max),
                                     Field(item.DP == QStringLiteral("0") ? QString() : item.DP),
                                     UnitsName(item.Units),
                                     QString::number(item.Value)}
                             .join(u' ');
    EXPECT_EQ(ours.toStdString(), rows[static_cast<qsizetype>(i)].toStdString()) << "row " << i + 1;
  }
}
