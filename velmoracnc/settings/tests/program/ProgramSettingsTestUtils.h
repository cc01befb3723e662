// Helpers of the program settings tests: fixtures, saving to text, and the element tree as an ordered list.
#pragma once

#include "vxProgramSettings.h"
#include "vxXMLMemento.h"

#include <QString>
#include <QStringList>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

inline QString FixturePath(const QString& Name) { return QStringLiteral(PROGRAM_SETTINGS_FIXTURES_DIR "/") + Name; }

// The root element of a fixture file.
inline IMementoPtr LoadFixture(const QString& Name) {
  IMementoPtr m = LoadXMLMemento(FixturePath(Name));
  EXPECT_TRUE(m) << Name.toStdString();
  return m;
}

// A memento on the root of the XML text.
inline IMementoPtr FromXml(const QString& Xml) {
  IMementoPtr m = TXMLMemento::CreateFromString(Xml);
  EXPECT_TRUE(m);
  return m;
}

// The text of a document holding the settings saved under a root element.
inline QString SavedText(const TProgramSettings& Settings) {
  IMementoPtr root = CreateXMLMemento(QStringLiteral("root"));
  EXPECT_TRUE(Settings.SaveToMemento(root));
  QString text;
  EXPECT_TRUE(AsPersistable(root)->SaveToString(text, MementoEncodingUTF8));
  return text;
}

// One element of a document: its path from the "program_settings" element and its attributes in document order.
struct TElementEntry {
  QString Path;
  std::vector<std::pair<QString, QString>> Attributes;
};

// The elements below the first "program_settings" element, in document order; the content of "access_levels"
// (which belongs to the access-level manager) is left out, the element itself is listed.
inline std::vector<TElementEntry> ProgramSettingsElements(const QString& Xml) {
  std::vector<TElementEntry> out;
  QXmlStreamReader reader(Xml);
  QStringList path;
  int inside = -1;    // depth of "program_settings", -1 before it
  int skipFrom = -1;  // depth of "access_levels" while inside it
  while (!reader.atEnd()) {
    reader.readNext();
    if (reader.isStartElement()) {
      path.append(reader.name().toString());
      if (inside < 0 && reader.name() == QLatin1String("program_settings")) {
        inside = static_cast<int>(path.size());
        TElementEntry e{QStringLiteral("program_settings"), {}};
        for (const auto& a : reader.attributes()) e.Attributes.emplace_back(a.name().toString(), a.value().toString());
        out.push_back(e);
        continue;
      }
      if (inside < 0 || skipFrom >= 0) continue;
      TElementEntry e{path.mid(inside).join(u'/'), {}};
      if (reader.name() == QLatin1String("access_levels"))
        skipFrom = static_cast<int>(path.size());
      else
        for (const auto& a : reader.attributes()) e.Attributes.emplace_back(a.name().toString(), a.value().toString());
      out.push_back(e);
    } else if (reader.isEndElement()) {
      if (skipFrom == path.size()) skipFrom = -1;
      if (inside == path.size()) break;
      path.removeLast();
    }
  }
  EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
  return out;
}
