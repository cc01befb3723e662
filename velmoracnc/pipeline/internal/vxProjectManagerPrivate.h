// Shared by the project manager's source files only.
#pragma once

#include <QLoggingCategory>
#include <QString>

#include "mk_compiler.h"
#include "vxProjectManagerTypes.h"
#include "vxSysUtils.h"

Q_DECLARE_LOGGING_CATEGORY(lcProjectManager)

// Text with its first "%s" replaced by Value (the compile messages that name axes or files keep one open "%s").
inline QString FillPercentS(const QString& Text, const QString& Value) {
  QString result = Text;
  const qsizetype at = result.indexOf(QLatin1String("%s"));
  if (at >= 0) result.replace(at, 2, Value);
  return result;
}

// Results of the compiler's compilation.
enum TCompileResult : int32_t {
  cr_Done = VELMORA_CNC_COMPILE_DONE,
  cr_Error = VELMORA_CNC_COMPILE_ERROR,
  cr_Aborted = VELMORA_CNC_COMPILE_ABORTED,
  cr_WaitingData = VELMORA_CNC_COMPILE_WAITING_DATA,
};

// Canonical command code of a program end (its header word is line << 8 | code, followed by its id).
constexpr uint32_t CanonProgramEndCode = VELMORA_CNC_CANON_PROGRAM_END;

// Axes X..C.
constexpr int32_t AllAxesMask = 63;
// "No last command": all bits of the compiler's unsigned command id.
constexpr uint32_t NoLastCommandId = 4294967295u;

// Direct reads and writes of the board's symbols while a job runs try this often.
constexpr int32_t BoardSymbolRetries = 3;
// The board gives positions in thousandths of a millimetre (or degree).
constexpr double BoardUnitsPerMillimetre = 1000.0;

// Modes 3 to 6 run a program on the board (not MDI, macro or analysis).
inline bool ModeIsProgramRun(TCompileMode Mode) {
  return Mode >= cmmd_Program && Mode <= cmmd_ProgramForResumeFromLine;
}
