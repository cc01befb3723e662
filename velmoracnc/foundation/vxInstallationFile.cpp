#include "vxInstallationFile.h"

#include "vxFoundationLog.h"
#include "vxRegularFile.h"

namespace {

// A few dozen lines at most: a bigger file is no installation file.
constexpr qint64 kInstallationFileMaxSize = 1024 * 1024;

// The group QSettings also reads as the top level, so that files written for it keep their meaning.
constexpr const char* kGeneralGroup = "General";

// The escapes QSettings writes into a value (\t, \", ...).
QChar Unescaped(QChar C) {
  switch (C.unicode()) {
    case 'a': return QChar(u'\a');
    case 'b': return QChar(u'\b');
    case 'f': return QChar(u'\f');
    case 'n': return QChar(u'\n');
    case 'r': return QChar(u'\r');
    case 't': return QChar(u'\t');
    case 'v': return QChar(u'\v');
    case '0': return QChar(u'\0');
    default: return C;  // \\, \", \; and the like stand for the character itself
  }
}

// A value as QSettings writes it: parts between double quotes taken as they are, escapes decoded, a ';' outside quotes
// starting a comment, "@ByteArray(...)" giving its content and a leading "@@" a single "@".
QString DecodeValue(const QString& Raw) {
  QString value;
  bool quoted = false;
  for (qsizetype i = 0; i < Raw.size(); ++i) {
    const QChar c = Raw[i];
    if (c == QLatin1Char('\\') && i + 1 < Raw.size()) {
      value += Unescaped(Raw[++i]);
    } else if (c == QLatin1Char('"')) {
      quoted = !quoted;
    } else if (c == QLatin1Char(';') && !quoted) {
      break;
    } else {
      value += c;
    }
  }
  value = value.trimmed();
  static const QString kByteArray = QStringLiteral("@ByteArray(");
  if (value.startsWith(kByteArray) && value.endsWith(QLatin1Char(')')))
    return value.mid(kByteArray.size(), value.size() - kByteArray.size() - 1);
  if (value.startsWith(QLatin1String("@@"))) value.remove(0, 1);
  return value;
}

}  // namespace

TIniValues ParseIniText(const QByteArray& Text) {
  TIniValues values;
  QByteArray bytes = Text;
  if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
  QString group;
  for (const QByteArray& raw : bytes.split('\n')) {
    const QString line = QString::fromUtf8(raw).trimmed();  // also drops the CR of a CR LF
    if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#'))) continue;
    if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
      group = line.mid(1, line.size() - 2).trimmed();
      if (group == QLatin1String(kGeneralGroup)) group.clear();
      continue;
    }
    const qsizetype equals = line.indexOf(QLatin1Char('='));
    if (equals <= 0) continue;
    const QString key = line.left(equals).trimmed();
    if (key.isEmpty()) continue;
    values.insert(group.isEmpty() ? key : group + QLatin1Char('/') + key, DecodeValue(line.mid(equals + 1)));
  }
  return values;
}

TIniValues ReadInstallationFile(const QString& FileName) {
  QString error;
  TRegularFileRefusal refusal = rfr_None;
  const std::optional<QByteArray> text = ReadRegularFile(FileName, &error, kInstallationFileMaxSize, &refusal);
  if (text) return ParseIniText(*text);
  if (refusal != rfr_Missing)
    qCWarning(lcFoundation).noquote() << "Installation file" << FileName << "not read:" << error;
  return {};
}
