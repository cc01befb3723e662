// The machine's operator-defined texts in several languages (custom alarm texts, names of inputs, outputs,
// parameters and values), kept as an INI catalogue with one section per language.
#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <utility>
#include <vector>

class TMessagesManager {
 public:
  TMessagesManager() = default;

  // Folder that keeps a copy of the catalogue file; empty: no copy.
  const QString& BackupPath() const { return FBackupPath; }
  void SetBackupPath(const QString& Value) { FBackupPath = Value; }

  // The section of a language: its code upper-cased and cut to two characters ("it_IT" and "it" give "IT").
  static QString SectionName(const QString& Language);

  // The text of Name in the language's section; empty when missing.
  QString GetValue(const QString& Language, const QString& Name) const;
  // A value that is empty after trimming deletes the key; otherwise Name=Value is stored untrimmed.
  void SetValue(const QString& Language, const QString& Name, const QString& Value);

  void Assign(const TMessagesManager& Source);
  std::unique_ptr<TMessagesManager> Clone() const;
  // Same number of lines and the same text line for line.
  bool IsEqualTo(const TMessagesManager& Other) const;

  // Loads the file, or its backup copy (then the file is rewritten from it); false leaves the catalogue empty.
  bool LoadFromFile(const QString& FileName);
  // Writes the normalised catalogue (UTF-8 with a byte-order mark) and its backup copy.
  bool SaveToFile(const QString& FileName);

  // The catalogue as lines of INI text, as held (not normalised).
  QStringList Lines() const;

 private:
  struct TSection {
    QString Name;
    std::vector<std::pair<QString, QString>> Values;  // Name, Value
  };

  TSection* FindSection(const QString& Name);
  const TSection* FindSection(const QString& Name) const;
  void Parse(const QString& Text);
  void Normalise();
  bool WriteFile(const QString& FileName) const;
  static bool ReadFile(const QString& FileName, QString& Text);

  QString FBackupPath;
  std::vector<TSection> FSections;
};
