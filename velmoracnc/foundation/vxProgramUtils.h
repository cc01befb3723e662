// External programs started from the operator's toolbar, and the memory figure of the program.
#pragma once

#include <QString>

#include <cstdint>

struct TExecuteProgramRequest {
  QString FileName;            // a program, a document, or "python=<script>" / "pythonw=<script>"
  QString Parameters;          // split into arguments like a command line (quotes group), never given to a shell
  QString Directory;           // working folder; empty = the file's folder
  QString PythonFolder;        // folder of the program's Python below <local app data>/Programs/
  QString LocalAppDataFolder;  // the per-user local application-data folder
  bool BusyCursor = false;
};

// Starts the program (or the script with the program's Python interpreter, or opens the document with the
// desktop's default application) without waiting for it. Answers the new process id, 0 when nothing was started.
int64_t ExecuteProgramEx(const TExecuteProgramRequest& Request);

// The same with the user's local application-data folder. showCmd is accepted for the callers' sake; programs
// are shown as the desktop shows them.
int64_t ExecuteProgram(const QString& fileName, const QString& parameters, const QString& directory,
                       const QString& pythonFolder, int ShowCmd, bool busyCursor);

// The interpreter a script form runs with: <local app data>/Programs/<python folder>/bin/python3.
QString PythonInterpreterPath(const QString& LocalAppDataFolder, const QString& PythonFolder);

// Bytes the program's memory allocator has handed out and not taken back.
int64_t GetUsedMemory();
