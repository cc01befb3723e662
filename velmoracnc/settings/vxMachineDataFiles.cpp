/*
 * Gives library readers and writers their common steps: fetching required attributes, opening and
 * saving the XML document, falling back on a backup copy, and handling the interpreter's plain
 * text. Code that meets bad input throws ELoadError through Refuse from any depth, and the
 * outermost reader turns whatever it catches into a reason text with CaughtReason. The load
 * sequence keeps no data itself: it works through the callbacks of TLibraryFileOps, so the
 * caller's object holds what was read.
 */
#include "vxMachineDataFiles.h"

#include "vxFileUtils.h"
#include "vxIPersistable.h"
#include "vxRegularFile.h"
#include "vxSysUtils.h"
#include "vxXMLMemento.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace vxMachineData {

void Refuse(const QString& Reason) { throw ELoadError(Reason); }

QString CaughtReason(QMessageLogger::CategoryFunction Category, const char* Where) {
  try {
    // Rethrows the exception in flight so that the handlers below can sort it by type. Outside a
    // catch handler there is nothing to rethrow and the program would terminate.
    throw;
  } catch (const ELoadError& e) {
    // A refusal the reader foresaw: its caller logs the reason with the file as a warning, so this line only marks
    // where it was caught (debug level, without the text a second time).
    qCDebug(Category).noquote() << Where << "ended by ELoadError, reason handed to the caller";
    return e.Message();
  } catch (...) {
    LogCaughtException(Category, Where);
    return DescribeException(std::current_exception());
  }
}

QString ElementPlace(const QString& Name, int Index) {
  // Shown counting from 1: Index 0 reads as "#1".
  return QStringLiteral("element '%1' #%2").arg(Name).arg(Index + 1);
}

namespace {

[[noreturn]] void Missing(const TElementPlace& Place, const QString& Name) {
  Refuse(QStringLiteral("%1: attribute '%2' is missing").arg(Place.Text(), Name));
}

// Text of a present attribute for a refusal message (the raw text, as the file holds it).
QString RawText(const IMemento& Element, const QString& Name) {
  QString text;
  Element.GetString(Name, text);
  return text;
}

[[noreturn]] void NotA(const IMemento& Element, const TElementPlace& Place, const QString& Name, const char* Kind) {
  // All four texts go into one arg call, so a raw value that itself contains "%1" is not taken for
  // a placeholder.
  Refuse(QStringLiteral("%1: attribute '%2' = '%3' is not %4")
             .arg(Place.Text(), Name, RawText(Element, Name), QLatin1String(Kind)));
}

}  // namespace

int32_t RequireInteger(const IMemento& Element, const TElementPlace& Place, const QString& Name) {
  int32_t value = 0;
  try {
    // A false answer means the attribute is absent, while EConvertError means it is there but
    // unreadable. The ELoadError thrown by Missing is not an EConvertError, so it passes the
    // handler below and keeps its own text.
    if (!Element.GetInteger(Name, value)) Missing(Place, Name);
  } catch (const EConvertError&) {
    NotA(Element, Place, Name, "a 32-bit integer");
  }
  return value;
}

double RequireDouble(const IMemento& Element, const TElementPlace& Place, const QString& Name) {
  double value = 0;
  try {
    if (!Element.GetDouble(Name, value)) Missing(Place, Name);
  } catch (const EConvertError&) {
    NotA(Element, Place, Name, "a number");
  }
  return value;
}

QString RequireString(const IMemento& Element, const TElementPlace& Place, const QString& Name) {
  QString value;
  if (!Element.GetString(Name, value)) Missing(Place, Name);
  return value;
}

int32_t RequireVersion(const IMemento& Element, const TElementPlace& Place) {
  return RequireInteger(Element, Place, QStringLiteral("version"));
}

IMementoPtr RequireElement(const IMementoPtr& Memento, const QString& Name) {
  if (!Memento) Refuse(QStringLiteral("no element given"));
  // Accepting the element itself as well as its parent lets a document whose root is already the
  // wanted element load like one with the usual outer root.
  if (Memento->GetName() == Name) return Memento;
  IMementoPtr element = Memento->GetChild(Name);
  if (!element) Refuse(QStringLiteral("element '%1' is missing in '%2'").arg(Name, Memento->GetName()));
  return element;
}

bool WriteLibraryFile(const QString& FileName, const QString& RootName,
                      const std::function<bool(const IMementoPtr&)>& Fill) {
  const IMementoPtr root = CreateXMLMemento(RootName);
  // When Fill fails the function ends before SaveToFile, so an existing file keeps its content.
  if (!root || !Fill(root)) return false;
  const IPersistablePtr persistable = AsPersistable(root);
  return persistable && persistable->SaveToFile(FileName, MementoEncodingUTF8, false);
}

IMementoPtr ReadLibraryRoot(const QString& FileName, const QString& RootName, const QString& ElementName) {
  QString error;
  const IMementoPtr root = LoadXMLMemento(FileName, &error);
  if (!root) Refuse(error);
  const QString name = root->GetName();
  if (name != RootName && name != ElementName)
    Refuse(QStringLiteral("root element '%1' is neither '%2' nor '%3'").arg(name, RootName, ElementName));
  return root;
}

bool LoadLibraryWithBackup(const QString& FileName, const QString& BackupPath, const TLibraryFileOps& Ops,
                           const QLoggingCategory& Category, const char* What) {
  const QString backup = GetBackupFileName(BackupPath, FileName);
  QString error;
  // Example: the main file is damaged and the backup is good. Read(FileName) fails, Read(backup)
  // fills the object, Save rewrites the main file, and the result is true even if that rewrite
  // fails, because the data is already in memory.
  if (Ops.Read(FileName, error)) {
    // The copy is written from the data just read. A failure here costs only a warning, since the
    // load itself succeeded.
    if (!backup.isEmpty() && !Ops.WriteOne(backup))
      qCWarning(Category).noquote() << What << "backup copy" << backup << "not written";
    return true;
  }
  qCWarning(Category).noquote() << What << "file" << FileName << "not loaded:" << error;
  if (backup.isEmpty()) {
    qCWarning(Category).noquote() << What << "has no backup copy to fall back on";
  } else if (Ops.Read(backup, error)) {
    qCInfo(Category).noquote() << What << "loaded from the backup copy" << backup << "; the file is rewritten";
    if (!Ops.Save(FileName)) qCWarning(Category).noquote() << What << "file" << FileName << "not rewritten";
    return true;
  } else {
    qCWarning(Category).noquote() << What << "backup copy" << backup << "not loaded:" << error;
  }
  // Both reads may have left something in the caller's object, so it is put back to its empty
  // state before the failure is reported.
  Ops.Reset();
  return false;
}

void AppendInt(std::string& Out, int32_t Value) {
  // The longest value, -2147483648, takes 11 characters. to_chars writes no terminating zero, so
  // the append below goes by the end pointer.
  char buf[16];
  const auto r = std::to_chars(buf, buf + sizeof buf, Value);
  Out.append(buf, r.ptr);
}

void AppendFixed6(std::string& Out, double Value) {
  // std::to_chars gives what printf("%.6f") gives, but never with the decimal comma of a user locale.
  if (std::isnan(Value)) {
    // NaN is spelt out here because its text from to_chars can differ between standard libraries;
    // TryReadFileNumber expects exactly these two spellings.
    Out += std::signbit(Value) ? "-nan" : "nan";
    return;
  }
  // With the sign, the point and six decimals that makes at most 317 characters, so the conversion
  // always has room.
  char buf[400];  // the largest double has 309 integer digits
  const auto r = std::to_chars(buf, buf + sizeof buf, Value, std::chars_format::fixed, 6);
  Out.append(buf, r.ptr);
}

bool TryReadFileNumber(const QString& Text, double& Value) {
  const bool negative = Text == QLatin1String("-nan");
  if (negative || Text == QLatin1String("nan")) {
    // The sign bit is restored too, so that "-nan" is written as "-nan" again by AppendFixed6.
    Value = std::copysign(std::numeric_limits<double>::quiet_NaN(), negative ? -1.0 : 1.0);
    return true;
  }
  return TryStrToFloat(Text, Value);
}

QStringList ReadTextLines(const QString& FileName) {
  QString error;
  std::optional<QByteArray> read = ReadRegularFile(FileName, &error);
  if (!read) Refuse(error);
  QByteArray data = std::move(*read);
  if (data.startsWith("\xEF\xBB\xBF")) data.remove(0, 3);
  // Latin-1 maps each byte to one character, so decoding cannot fail on any byte. The UTF-8 mark
  // has to be removed before this, or it would become three characters at the start of the first
  // line.
  QStringList lines = QString::fromLatin1(data).split(QLatin1Char('\n'));
  // "a\nb\n" splits into "a", "b" and an empty text, which is dropped here. An empty file gives a
  // single empty text and so ends as an empty list.
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();  // after the last line end
  for (QString& line : lines)
    if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
  return lines;
}

}  // namespace vxMachineData
