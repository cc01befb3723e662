// The G-code compiler of the motion library, one wrapper per export.
//
// The wrappers only marshal: names, paths, keys and values go to the library as zero-terminated UTF-8 (the library's
// rule for names); texts that the G-code program itself wrote (user messages, user media paths, the program's own
// error message) come back in the program codec (Windows-1252, every byte kept); texts returned through a buffer are
// read up to the first zero byte but never beyond the buffer, because the library adds no terminator to a text that
// fills it. Every result is the library's code, unchanged; the callers interpret it.
//
// The library has one compiler and no locks: call these from one thread at a time (the compile-runtime thread), except
// CompilerAbortCompilation (any thread, while a compile runs), CompilerGetVersion and CompilerEncryptFile.
#pragma once

#include <cstdint>

#include <QString>

#include "vxVelmoraCNC.h"

// Value-type codes of CompilerSetParameter that the program uses.
enum TCompilerValueType : int32_t {
  cvt_Boolean = 1,  // "0" or "1"
  cvt_UInt32 = 7,   // decimal text
  cvt_Double = 11,  // text with six decimals
};

// Result of CompilerGetVersion when the wrapper itself fails.
constexpr int32_t CompilerUnexpectedFailure = static_cast<int32_t>(0x8000FFFFu);

int32_t CompilerInit(const QString& ParameterFile, const QString& ToolFile, const QString& SubprogramDirectory,
                     const QString& CanonTraceFile, const QString& MessageFile, uint16_t AxesMask);
int32_t CompilerSetParameter(const QString& Key, int32_t ValueType, const QString& Value);
int32_t CompilerSetUserMacroDirectory(const QString& Directory);
int32_t CompilerSetGcodeNamedParameter(const QString& Name, bool Flag, double Value);
int32_t CompilerCompileFromFile(const QString& FileName, bool BlockDelete, uint32_t RestartLine);
int32_t CompilerAbortCompilation();
int32_t CompilerWriteCanonCmdBufferToFile(const QString& FileName);
// The library's buffer of canonical command words (owned by the library, valid until the next initialisation or
// compilation) and its word count; nullptr with Count 0 when there is none.
const uint32_t* CompilerGetCanonCmdBuffer(uint64_t& Count);
int32_t CompilerGetEndLineNumber(int32_t& Line);
int32_t CompilerGetCanonLayerErrorCode();
// With BufferLength 0 FileName is left alone.
int32_t CompilerGetErrorInfoEvo(int32_t& Code, int32_t& Line, int32_t& FileLine, uint32_t BufferLength,
                                QString& FileName);
// With BufferLength 0 Text is left alone.
int32_t CompilerGetUserCompileTimeErrorMessage(uint32_t BufferLength, QString& Text);
int32_t CompilerGetExternalDataCmdCount();
int32_t CompilerGetExternalDataRequestInfo(int32_t& Id, int32_t& CanonCode, int32_t& Line, int32_t& Block);
// Only the 20 values cross; UserMediaMessageElements stays on the program side.
int32_t CompilerAddRuntimeDataInfo(uint32_t Id, uint32_t CanonCode, const TCNCRuntimeData& Data);
int32_t CompilerSetAutoremoveRuntimeData(int32_t Value);
int32_t CompilerGetFirstCommandId(int32_t& Id);
int32_t CompilerGetGcodeParameter(uint32_t Index, double& Value);
int32_t CompilerGetLastTargetPosition(TCNCAxesData& Position);
// True and the text of message / media path Index (from 1); false, Text untouched, when the library has none.
bool CompilerGetMessage(uint32_t Index, QString& Text);
bool CompilerGetMediaPath(uint32_t Index, QString& Text);
// 0 with the parsed version (a text that does not parse leaves a cleared record).
int32_t CompilerGetVersion(TCNCVersion& Version);
// An empty key (16 zero bytes) lets the library use its own key (destination ".ngx" or ".ngy" only).
int32_t CompilerEncryptFile(const QString& Source, const TCNCEncryptionKey& Key, const QString& Destination);
