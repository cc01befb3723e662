// Internal to the settings target: what the tools and parameters libraries share for their files: required
// attributes read with the reason of a refusal, the library file with its backup copy, and the interpreter's text
// files (numbers in the C locale, lines of CR LF or LF).
#pragma once

#include "vxExceptionUtils.h"
#include "vxIMemento.h"

#include <QByteArray>
#include <QLoggingCategory>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <string>

namespace vxMachineData {

// Refusal of a library element or a text file; the message names the element, attribute or line and the value.
class ELoadError : public Exception {
 public:
  using Exception::Exception;
};

[[noreturn]] void Refuse(const QString& Reason);
// Inside a catch handler: the reason of the exception being handled (a refusal's own text; class and text of any
// other exception), for the caller to report with its file. Logs the catch through Category with Where: a refusal at
// debug level without its text (the caller's warning carries it), anything else as LogCaughtException does.
QString CaughtReason(QMessageLogger::CategoryFunction Category, const char* Where);

// "element 'tool' #3": how messages name the Index-th (from 0) element called Name.
QString ElementPlace(const QString& Name, int Index);

// Where a refusal points: a place spelt out, or the Index-th element called Name, spelt as ElementPlace does only
// when a message needs it (a reader names the place of every element it reads, and nearly all of them load).
class TElementPlace {
 public:
  TElementPlace(const QString& Text) : FText(Text) {}  // NOLINT: implicit on purpose
  TElementPlace(const QString& Name, int Index) : FText(Name), FIndex(Index) {}
  QString Text() const { return FIndex < 0 ? FText : ElementPlace(FText, FIndex); }

 private:
  QString FText;  // the place, or the element's name
  int FIndex = -1;
};

// A required attribute of Element; raises ELoadError ("<Place>: attribute 'x' is missing" or "... is not a number").
int32_t RequireInteger(const IMemento& Element, const TElementPlace& Place, const QString& Name);
double RequireDouble(const IMemento& Element, const TElementPlace& Place, const QString& Name);
QString RequireString(const IMemento& Element, const TElementPlace& Place, const QString& Name);
// The integer attribute "version" of Element.
int32_t RequireVersion(const IMemento& Element, const TElementPlace& Place);

// The element named Name: Memento itself, or its first child of that name; raises ELoadError when there is none.
IMementoPtr RequireElement(const IMementoPtr& Memento, const QString& Name);

// One library file: a new document with root RootName, filled by Fill, written plain UTF-8 (temporary file, then
// renamed). False when Fill fails or the file cannot be written.
bool WriteLibraryFile(const QString& FileName, const QString& RootName,
                      const std::function<bool(const IMementoPtr&)>& Fill);
// The root element of a library file when it is named RootName or ElementName; raises ELoadError otherwise.
IMementoPtr ReadLibraryRoot(const QString& FileName, const QString& RootName, const QString& ElementName);

// The load sequence of a library file with a backup copy:
//  - Read(FileName) succeeds: the backup copy is refreshed with WriteOne; true.
//  - else Read(backup) succeeds: Save(FileName) rewrites the main file and the copy; true.
//  - else Reset(); false.
// Read answers false with the reason in its Error; every refusal is logged under Category naming What and the file.
struct TLibraryFileOps {
  std::function<bool(const QString& FileName, QString& Error)> Read;
  std::function<bool(const QString& FileName)> WriteOne;
  std::function<bool(const QString& FileName)> Save;
  std::function<void()> Reset;
};
bool LoadLibraryWithBackup(const QString& FileName, const QString& BackupPath, const TLibraryFileOps& Ops,
                           const QLoggingCategory& Category, const char* What);

// ---- Interpreter text files ----

// Appends Value as "%d" / "%.6f" / "%.17g" in the C locale, whatever locale the process runs in.
void AppendInt(std::string& Out, int32_t Value);
void AppendFixed6(std::string& Out, double Value);
// Reads a number of the interpreter's text files back: what TryStrToFloat takes, and also "nan" and "-nan", the text
// that AppendFixed6 and the interpreter's "%lf" give an unset (NaN) value. False for anything else.
bool TryReadFileNumber(const QString& Text, double& Value);

// Lines of a text file (CR LF or LF ends; no last empty line for a final line end); raises ELoadError when the
// file cannot be read.
QStringList ReadTextLines(const QString& FileName);

}  // namespace vxMachineData
