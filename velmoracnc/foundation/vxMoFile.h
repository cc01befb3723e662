// Reader of GNU gettext binary catalogues (.mo), both byte orders.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QMap>
#include <QString>

#include <optional>

// Why a catalogue was refused.
enum class TMoError { None, Unreadable, TooShort, BadMagic, BadRevision, BadTables, BadString };

QString MoErrorText(TMoError Error);

// A loaded catalogue: message id to translation. Plural entries are keyed by their singular id and give the first
// form; an id with a context keeps the context and the separator (0x04) in its key, as gettext stores it.
class TMoCatalogue {
 public:
  // Refuses files shorter than 28 bytes, with a wrong magic number, an unknown major revision, tables or strings
  // that reach past the end of the data.
  static std::optional<TMoCatalogue> FromBytes(const QByteArray& Data, TMoError* Error = nullptr);
  static std::optional<TMoCatalogue> FromFile(const QString& FileName, TMoError* Error = nullptr);

  // The translation, or nullopt when the id is not in the catalogue or its translation is empty.
  std::optional<QString> Lookup(const QString& Msgid) const;
  // The translation, or msgid itself.
  QString Translate(const QString& Msgid) const;

  int Count() const { return static_cast<int>(FEntries.size()); }
  bool IsBigEndian() const { return FBigEndian; }
  // The header entry (translation of the empty id), empty when there is none.
  const QString& HeaderText() const { return FHeader; }

 private:
  QHash<QString, QString> FEntries;
  QString FHeader;
  bool FBigEndian = false;
};

// The header fields of a catalogue: keys trimmed and upper-cased, values trimmed; a later key replaces an earlier
// one. Reads the file as the language list does: tables must lie inside the file, entries that do not are skipped,
// the first entry with an empty id is the header. nullopt when the file gives no header.
std::optional<QMap<QString, QString>> ReadMoHeader(const QString& FileName);
std::optional<QMap<QString, QString>> ReadMoHeaderFromBytes(const QByteArray& Data);

// Splits a header text into its fields (CR removed, lines split at LF, "KEY: value").
QMap<QString, QString> ParseMoHeaderText(const QString& Header);

// Decodes catalogue text: UTF-8, or Windows-1252 when the bytes are not valid UTF-8.
QString DecodeMoText(const QByteArray& Bytes);
