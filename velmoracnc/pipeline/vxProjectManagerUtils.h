// Routines the project manager uses while it compiles and interpolates: the check of every compiler result and the
// typed setters of the compiler's settings, numbered names for the compiler's trace file, a text dump of the compiled
// canonical words, INFOS lines of the CNC log written only under their logging switches, and the reports of an
// interpolator failure and of the machining information.
//
// The lines go to the CNC log of the installed CNC manager; without one nothing is written. The switches are read
// from the command line at each call.
#pragma once

#include <cstdint>
#include <span>

#include <QString>

#include "vxFormatArgs.h"

class TCNCInterpolator;
class TToolPathManager;

// Stores Value in Code and, when it is not 0, raises the silent abort so that the enclosing sequence ends at its
// first failure with Code holding the failing result.
void CheckCompilerResult(int32_t& Code, int32_t Value);
// The three setters of the compiler's settings; a refused setting goes to CheckCompilerResult.
void SetCompilerBoolParameter(int32_t& Code, const QString& Key, bool Value);
// Sends the unsigned decimal text (-1 passed as a signed value reads 4294967295).
void SetCompilerIntParameter(int32_t& Code, const QString& Key, uint32_t Value);
// Sends the value with at most six decimals, trailing zeros and a bare decimal point removed; infinities and NaN as
// "INF", "-INF" and "NAN".
void SetCompilerFloatParameter(int32_t& Code, const QString& Key, double Value);

// "<folder>/<name>-<Counter, at least four digits><.ext>" and Counter + 1; empty (Counter unchanged) for an empty or
// blank name.
QString NumberedFileName(const QString& FileName, uint32_t& Counter);
// Writes the words as text into the first free data-NNNNNN.txt of Folder: a header line per 94-word transfer block,
// then one line of eight upper-case hexadecimal digits per word, CR LF line ends. Nothing is written when Folder does
// not exist or no name is free. Answers whether the file was written.
bool DumpCanonData(const QString& Folder, std::span<const uint32_t> Words);

// Words of one transfer block to the board.
constexpr int32_t CanonTransferBlockWords = 94;

// Log gates: each writes one INFOS line only under its switch ("/log_compile_timing", "/log_compile_debug",
// "/log_program_load"); LogInfoFmt always. An empty text writes nothing.
void CompileTimingLogFmt(const QString& Format, const TFormatArgs& Args);
void CompileTimingLog(const QString& Text);
// Writes Text when not empty, then starts the named timer.
void CompileTimingStart(const QString& TimerName, const QString& Text);
// Writes Format with the timer's elapsed milliseconds.
void CompileTimingDone(const QString& TimerName, const QString& Format);
void CompileDebugLog(const QString& Text);
void CompileDebugStart(const QString& TimerName, const QString& Text);
void CompileDebugDone(const QString& TimerName, const QString& Format);
void ProgramLoadLogFmt(const QString& Format, const TFormatArgs& Args);
void ProgramLoadLog(const QString& Text);
void LogInfoFmt(const QString& Format, const TFormatArgs& Args);

// The interpolator's error code and its ten values; nothing when there is no error.
void LogInterpolatorErrorInfo(const TCNCInterpolator& Interpolator);
// The machining information of the last interpolation ("/log_machining_info"; more with "/dt").
void LogMachiningInfo(const TToolPathManager& ToolPathManager, const TCNCInterpolator& Interpolator);
