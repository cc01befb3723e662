/*
 * Holds texts per language as ordered sections of name and value pairs, and reads and writes them
 * as INI text. GetValue and SetValue reduce the language to a section name and search linearly
 * without regard to case. Loading passes the text from ReadFile to Parse; saving sorts the held
 * catalogue with Normalise and then writes what Lines returns. With a backup folder set, the main
 * file and its copy are written from the same held catalogue, so either can replace the other.
 */
#include "vxMessagesManager.h"

#include "vxExceptionUtils.h"
#include "vxFileUtils.h"
#include "vxFoundationLog.h"
#include "vxRegularFile.h"
#include "vxSysUtils.h"

#include <algorithm>

QString TMessagesManager::SectionName(const QString& Language) { return Language.toUpper().left(2); }

// The pointer goes into FSections and becomes invalid when a section is added or removed, so
// callers fetch it again after such a change.
TMessagesManager::TSection* TMessagesManager::FindSection(const QString& Name) {
  for (auto& s : FSections)
    if (s.Name.compare(Name, Qt::CaseInsensitive) == 0) return &s;
  return nullptr;
}

const TMessagesManager::TSection* TMessagesManager::FindSection(const QString& Name) const {
  for (const auto& s : FSections)
    if (s.Name.compare(Name, Qt::CaseInsensitive) == 0) return &s;
  return nullptr;
}

QString TMessagesManager::GetValue(const QString& Language, const QString& Name) const {
  try {
    const TSection* s = FindSection(SectionName(Language));
    if (!s) return QString();
    for (const auto& v : s->Values)
      if (v.first.compare(Name, Qt::CaseInsensitive) == 0) return v.second;
  } catch (...) {
    LogCaughtException(lcFoundation, Q_FUNC_INFO);
  }
  return QString();
}

void TMessagesManager::SetValue(const QString& Language, const QString& Name, const QString& Value) {
  try {
    const QString section = SectionName(Language);
    TSection* s = FindSection(section);
    // Deleting never creates a section. A section that loses its last value stays in the list
    // until Normalise removes it.
    if (Value.trimmed().isEmpty()) {
      if (!s) return;
      auto& vals = s->Values;
      vals.erase(std::remove_if(vals.begin(), vals.end(),
                                [&](const auto& v) { return v.first.compare(Name, Qt::CaseInsensitive) == 0; }),
                 vals.end());
      return;
    }
    if (!s) {
      FSections.push_back({section, {}});
      // Taken after push_back, which may have moved all sections in memory.
      s = &FSections.back();
    }
    for (auto& v : s->Values) {
      if (v.first.compare(Name, Qt::CaseInsensitive) == 0) {
        v.second = Value;
        return;
      }
    }
    s->Values.emplace_back(Name, Value);
  } catch (...) {
    LogCaughtException(lcFoundation, Q_FUNC_INFO);
  }
}

// The backup path is copied along with the texts, so a clone that is saved writes its copy to the
// same folder. If copying fails, the sections are left empty rather than half filled.
void TMessagesManager::Assign(const TMessagesManager& Source) {
  try {
    FBackupPath = Source.FBackupPath;
    FSections = Source.FSections;
  } catch (...) {
    LogCaughtException(lcFoundation, Q_FUNC_INFO);
    FSections.clear();
  }
}

std::unique_ptr<TMessagesManager> TMessagesManager::Clone() const {
  auto copy = std::make_unique<TMessagesManager>();
  copy->Assign(*this);
  return copy;
}

QStringList TMessagesManager::Lines() const {
  QStringList lines;
  for (const auto& s : FSections) {
    lines << QLatin1Char('[') + s.Name + QLatin1Char(']');
    for (const auto& v : s.Values) lines << v.first + QLatin1Char('=') + v.second;
  }
  return lines;
}

// Compares the catalogues as held, so a different order of values, or an empty section on one
// side, makes them unequal.
bool TMessagesManager::IsEqualTo(const TMessagesManager& Other) const {
  return CallProtected(lcFoundation, Q_FUNC_INFO, [&] { return Lines() == Other.Lines(); });
}

void TMessagesManager::Parse(const QString& Text) {
  FSections.clear();
  TSection* current = nullptr;
  const QStringList lines = Text.split(QLatin1Char('\n'));
  for (QString line : lines) {
    // The CR must go here, because the value is later taken from the untrimmed line and would keep
    // it.
    if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
    const QString t = line.trimmed();
    if (t.isEmpty() || t.startsWith(QLatin1Char(';'))) continue;
    if (t.startsWith(QLatin1Char('[')) && t.endsWith(QLatin1Char(']'))) {
      const QString name = t.mid(1, t.size() - 2).trimmed();
      // A section that appears twice is continued, not added again, so its later values join the
      // earlier ones.
      current = FindSection(name);
      if (!current) {
        FSections.push_back({name, {}});
        current = &FSections.back();
      }
      continue;
    }
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    // Drops keys before the first section, lines without '=' and lines that start with it.
    if (!current || eq <= 0) continue;
    const QString name = line.left(eq).trimmed();
    if (name.isEmpty()) continue;
    // Only the name is trimmed: " A1 = Door open" gives the name "A1" and the value " Door open",
    // with its leading blank. A further '=' stays in the value.
    const QString value = line.mid(eq + 1);
    bool replaced = false;
    for (auto& v : current->Values) {
      if (v.first.compare(name, Qt::CaseInsensitive) == 0) {
        v.second = value;  // the last of repeated keys holds
        replaced = true;
        break;
      }
    }
    if (!replaced) current->Values.emplace_back(name, value);
  }
}

void TMessagesManager::Normalise() {
  FSections.erase(
      std::remove_if(FSections.begin(), FSections.end(), [](const TSection& s) { return s.Values.empty(); }),
      FSections.end());
  for (auto& s : FSections) {
    // Sorts by the whole "name=value" text, so '=' takes part in the order. As '0' sorts before
    // '=', "A10=x" comes before "A1=x", and "A2=x" follows both.
    std::stable_sort(s.Values.begin(), s.Values.end(), [](const auto& a, const auto& b) {
      const QString la = a.first + QLatin1Char('=') + a.second;
      const QString lb = b.first + QLatin1Char('=') + b.second;
      return la.compare(lb, Qt::CaseInsensitive) < 0;
    });
  }
}

bool TMessagesManager::WriteFile(const QString& FileName) const {
  return CallProtected(lcFoundation, Q_FUNC_INFO, [&] {
    QString text;
    for (const QString& line : Lines()) text += line + QStringLiteral("\r\n");
    // Parse removes the CR of these line ends again. The length 3 covers just the bytes of the
    // byte-order mark.
    return WriteFileAtomic(FileName, QByteArray("\xEF\xBB\xBF", 3) + text.toUtf8());
  });
}

bool TMessagesManager::ReadFile(const QString& FileName, QString& Text) {
  return CallProtected(lcFoundation, Q_FUNC_INFO, [&] {
    QString error;
    TRegularFileRefusal refusal = rfr_None;
    const std::optional<QByteArray> data = ReadRegularFile(FileName, &error, kMachineFileMaxSize, &refusal);
    if (!data) {
      // A missing file is an ordinary case and gives false without a warning; other refusals are
      // logged with their reason.
      if (refusal != rfr_Missing)
        qCWarning(lcFoundation).noquote() << "Messages file" << FileName << "not loaded:" << error;
      return false;
    }
    Text = DecodeTextWithBOM(*data);
    return true;
  });
}

bool TMessagesManager::SaveToFile(const QString& FileName) {
  return CallProtected(lcFoundation, Q_FUNC_INFO, [&] {
    // Changes the held catalogue too: after a save, Lines returns the sorted order without empty
    // sections, even if writing fails.
    Normalise();
    if (!WriteFile(FileName)) return false;
    const QString backup = GetBackupFileName(FBackupPath, FileName);
    if (!backup.isEmpty()) WriteFile(backup);  // a failed copy does not fail the save
    return true;
  });
}

bool TMessagesManager::LoadFromFile(const QString& FileName) {
  FSections.clear();
  try {
    const QString backup = GetBackupFileName(FBackupPath, FileName);
    QString text;
    if (ReadFile(FileName, text)) {
      Parse(text);
      if (!backup.isEmpty()) {
        Normalise();
        WriteFile(backup);  // refresh the copy
      }
      return true;
    }
    if (!backup.isEmpty() && ReadFile(backup, text)) {
      Parse(text);
      // The result is ignored on purpose of the return value: the texts are already held, so the
      // load counts as successful even if the main file cannot be rewritten.
      SaveToFile(FileName);  // rewrite the main file from the copy
      return true;
    }
  } catch (...) {
    LogCaughtException(lcFoundation, Q_FUNC_INFO);
  }
  // Reached when neither file could be read or an exception was caught; clearing removes whatever
  // a broken-off Parse left behind.
  FSections.clear();
  return false;
}
