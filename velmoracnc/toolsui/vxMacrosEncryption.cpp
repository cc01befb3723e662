/*
 * Turns a plain macro into its enciphered twin, with an optional compaction first.
 * EncryptMacroFile chooses the file to work on, either the source or a compacted copy in a private
 * folder, measures its longest row and only then calls the encipher function. Compaction and
 * measuring share ReadFile and SplitRows, so both see the same rows. Each step that fails ends the
 * run with its own result code before the library is called.
 */
#include "vxMacrosEncryption.h"

#include "vxVelmoraCNC.h"
#include "vxVelmoraCNCCompiler.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>

namespace {

// The rows of Bytes, split at CR LF, CR or a lone LF; a break at the very end opens no further row.
QStringList SplitRows(const QByteArray& Bytes) {
  QStringList rows;
  const QString text = QString::fromUtf8(Bytes);
  qsizetype start = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] != u'\r' && text[i] != u'\n') continue;
    rows.append(text.mid(start, i - start));
    // CR LF is taken as one break; otherwise each such pair would add an empty row.
    if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) rows.append(text.mid(start));
  return rows;
}

bool ReadFile(const QString& FileName, QByteArray& Bytes) {
  QFile file(FileName);
  if (!file.open(QIODevice::ReadOnly)) return false;
  Bytes = file.readAll();
  return file.error() == QFileDevice::NoError;
}

}  // namespace

// "G1 X10 (move) Y5 ; end" becomes "G1X10Y5". Quotes are tested first, so a ";" or "(" inside a
// string is plain text, and an unclosed string runs to the row's end.
QString CompactGCodeLine(const QString& Line) {
  QString result;
  result.reserve(Line.size());
  bool inString = false;
  for (qsizetype i = 0; i < Line.size(); ++i) {
    const QChar c = Line[i];
    if (inString) {
      result.append(c);
      if (c == u'"') inString = false;
      continue;
    }
    if (c == u' ' || c == u'\t') continue;
    if (c == u';') break;
    if (c == u'(') {
      const qsizetype close = Line.indexOf(u')', i + 1);
      if (close < 0) break;
      i = close;
      continue;
    }
    if (c == u'"') inString = true;
    result.append(c);
  }
  return result;
}

int32_t GetMaxRowLength(const QString& FileName) {
  QByteArray bytes;
  if (!ReadFile(FileName, bytes)) return -1;
  qsizetype longest = 0;
  // Counted in code points, so a character that takes two UTF-16 units counts once.
  for (const QString& row : SplitRows(bytes)) longest = std::max(longest, row.toUcs4().size());
  return static_cast<int32_t>(longest);
}

bool CompactGCodeFile(const QString& Source, const QString& Destination) {
  QByteArray bytes;
  if (!ReadFile(Source, bytes)) return false;
  QByteArray compacted;
  for (const QString& row : SplitRows(bytes)) compacted += CompactGCodeLine(row).toUtf8() + "\r\n";
  QSaveFile file(Destination);
  // QSaveFile replaces the destination only at commit, so a failed write leaves an earlier file as
  // it was.
  return file.open(QIODevice::WriteOnly) && file.write(compacted) == compacted.size() && file.commit();
}

QString EncryptedMacroFileName(const QString& FileName) {
  const QFileInfo info(FileName);
  // Only the last suffix is exchanged: "a.b.ngc" gives "a.b.ngx".
  return info.dir().filePath(info.completeBaseName() + QStringLiteral(".ngx"));
}

TMacroEncryptResult EncryptMacroFile(const QString& FileName, bool Compact, const TEncryptFileFunc& Encrypt) {
  // Owned here, so the folder and the plain copy in it go on every way out; QTemporaryDir makes it 0700.
  std::unique_ptr<QTemporaryDir> privateFolder;
  QString work = FileName;
  if (Compact) {
    privateFolder = std::make_unique<QTemporaryDir>();
    if (!privateFolder->isValid()) return mer_Unreadable;
    work = privateFolder->filePath(QFileInfo(FileName).fileName());
    if (!CompactGCodeFile(FileName, work)) return mer_Unreadable;
  }
  // The file that will be enciphered is measured: a source row of 260 characters with 20 blanks to
  // drop counts 240 and passes when compacted, but is refused otherwise.
  const int32_t longest = GetMaxRowLength(work);
  if (longest == -1) return mer_Unreadable;
  if (longest > MaxMacroRowLength) return mer_RowTooLong;
  TCNCEncryptionKey key;
  key.ClearEncryptionKey();  // the library's own key
  return Encrypt(work, key, EncryptedMacroFileName(FileName)) == 0 ? mer_Done : mer_LibraryFailed;
}

TMacroEncryptResult EncryptMacroFile(const QString& FileName, bool Compact) {
  return EncryptMacroFile(FileName, Compact, &CompilerEncryptFile);
}
