/*
 * Starts outside programs detached from this one and measures the memory in use. ExecuteProgram
 * fills a request and passes it to ExecuteProgramEx, which picks one of three routes: the Python
 * interpreter for a script prefix, the file itself when it is executable, or xdg-open for the
 * rest. All three end in StartDetached, whose answer is the result.
 */
#include "vxProgramUtils.h"

#include "vxExceptionUtils.h"
#include "vxFoundationLog.h"
#include "vxSysPath.h"
#include "vxUiHooks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <malloc.h>

namespace {

// The length check keeps the root folder "/" whole and lets an empty path through; "/tmp//"
// becomes "/tmp".
QString WithoutTrailingDelimiter(const QString& Path) {
  QString p = Path;
  while (p.size() > 1 && p.endsWith(u'/')) p.chop(1);
  return p;
}

int64_t StartDetached(const QString& Program, const QStringList& Arguments, const QString& WorkingFolder) {
  QProcess process;
  process.setProgram(Program);
  process.setArguments(Arguments);
  process.setWorkingDirectory(WorkingFolder);
  // The started program reads end of file at once and does not share this program's standard
  // input.
  process.setStandardInputFile(QProcess::nullDevice());
  qint64 pid = 0;
  if (!process.startDetached(&pid)) return 0;
  // Zero means that nothing was started, so a start without a usable process id is answered as 1.
  return pid > 0 ? pid : 1;
}

}  // namespace

QString PythonInterpreterPath(const QString& LocalAppDataFolder, const QString& PythonFolder) {
  return QDir(QDir(LocalAppDataFolder).filePath(QStringLiteral("Programs/") + PythonFolder))
      .filePath(QStringLiteral("bin/python3"));
}

int64_t ExecuteProgramEx(const TExecuteProgramRequest& Request) {
  TBusyCursorScope busy(Request.BusyCursor);
  try {
    if (Request.FileName.isEmpty()) return 0;
    const QString trimmed = Request.FileName.trimmed();
    const QString lower = trimmed.toLower();
    // The lower-case copy serves the search alone; the script path is cut from trimmed and keeps
    // its case. "pythonw=" does not contain "python=", so the two searches cannot be confused.
    const qsizetype pythonPos = lower.indexOf(QLatin1String("python="));
    const qsizetype pythonwPos = lower.indexOf(QLatin1String("pythonw="));
    QString script;
    if (pythonPos == 0)
      script = trimmed.mid(7);
    else if (pythonwPos == 0)
      script = trimmed.mid(8);
    else if (pythonPos > 0 || pythonwPos > 0)
      return 0;
    const QStringList parameters = QProcess::splitCommand(Request.Parameters.trimmed());

    if (pythonPos == 0 || pythonwPos == 0) {
      const QFileInfo scriptInfo(script);
      if (script.isEmpty()) return 0;
      // The interpreter runs in the script's folder, so the bare name is enough:
      // "python=/opt/a/run.py" passes "run.py" and starts in "/opt/a".
      QStringList arguments{scriptInfo.fileName()};
      arguments += parameters;
      return StartDetached(PythonInterpreterPath(Request.LocalAppDataFolder, Request.PythonFolder), arguments,
                           WithoutTrailingDelimiter(scriptInfo.absolutePath()));
    }

    const QFileInfo info(trimmed);
    // A web address is no existing file, so without a given Directory its folder stays empty and
    // the process starts in this program's current folder.
    QString folder =
        Request.Directory.isEmpty() ? (info.exists() ? info.absolutePath() : QString()) : Request.Directory;
    folder = WithoutTrailingDelimiter(folder);
    // Folders carry the execute permission too, so isFile() is needed to send them to xdg-open.
    if (info.isFile() && info.isExecutable()) return StartDetached(info.absoluteFilePath(), parameters, folder);
    // Documents, folders and addresses open with the desktop's default application.
    return StartDetached(QStringLiteral("xdg-open"), {trimmed}, folder);
  } catch (...) {
    LogCaughtException(lcFoundation, Q_FUNC_INFO);
    return 0;
  }
}

int64_t ExecuteProgram(const QString& fileName, const QString& parameters, const QString& directory,
                       const QString& pythonFolder, int ShowCmd, bool busyCursor) {
  Q_UNUSED(ShowCmd);
  TExecuteProgramRequest request;
  request.FileName = fileName;
  request.Parameters = parameters;
  request.Directory = directory;
  request.PythonFolder = pythonFolder;
  request.LocalAppDataFolder = GetLocalAppDataDirectory();
  request.BusyCursor = busyCursor;
  return ExecuteProgramEx(request);
}

int64_t GetUsedMemory() {
  const struct mallinfo2 info = mallinfo2();
  // Adds the blocks in use in the allocator's arenas to the large ones it mapped separately.
  const int64_t inUse = static_cast<int64_t>(info.uordblks) + static_cast<int64_t>(info.hblkhd);
  if (inUse > 0) return inUse;
  // An allocator that keeps no such figure (a sanitizer's): the process's anonymous resident memory.
  QFile status(QStringLiteral("/proc/self/status"));
  if (status.open(QIODevice::ReadOnly)) {
    const QList<QByteArray> lines = status.readAll().split('\n');
    for (const QByteArray& line : lines) {
      if (line.startsWith("RssAnon:")) {
        // The line gives kilobytes after a run of blanks: "RssAnon:   1234 kB" splits into three
        // parts and yields 1234 * 1024 = 1263616 bytes.
        const QList<QByteArray> parts = line.simplified().split(' ');
        if (parts.size() >= 2) return parts[1].toLongLong() * 1024;
      }
    }
  }
  return 0;
}
