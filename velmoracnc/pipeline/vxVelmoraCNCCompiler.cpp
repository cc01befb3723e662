/*
 * Turns Qt strings into temporary UTF-8 buffers for the compiler library, and the library's texts
 * and unsigned outputs back into Qt strings and signed integers. No compiler state is kept here:
 * messages, command words and error details stay in the library, and the getters report what it
 * holds at the time of the call. Texts come back either through a zeroed local buffer of the
 * length the caller asked for or from a pointer the library hands out. Both kinds are copied into
 * a QString before the wrapper returns.
 */
#include "vxVelmoraCNCCompiler.h"

#include <cstring>
#include <exception>
#include <vector>

#include <QLoggingCategory>

#include "mk_compiler.h"
#include "vxSysUtils.h"

namespace {

Q_LOGGING_CATEGORY(lcCompiler, "velmoracnc.pipeline.compiler")

QByteArray Utf8(const QString& Text) { return Text.toUtf8(); }

// The bytes of a caller buffer up to its first zero byte, at most Length bytes.
QByteArray BufferText(const std::vector<char>& Buffer) {
  // Eight text bytes in an 8-byte buffer give 8 here, where strlen would read on past the end.
  const size_t n = strnlen(Buffer.data(), Buffer.size());
  return QByteArray(Buffer.data(), static_cast<qsizetype>(n));
}

}  // namespace

int32_t CompilerInit(const QString& ParameterFile, const QString& ToolFile, const QString& SubprogramDirectory,
                     const QString& CanonTraceFile, const QString& MessageFile, uint16_t AxesMask) {
  // The QByteArray temporaries live until the end of this full expression, so the pointers are
  // valid during the call. Keeping a constData pointer in a variable before the call would leave
  // it dangling.
  return VelmoraCncCompilerInit(Utf8(ParameterFile).constData(), Utf8(ToolFile).constData(),
                                Utf8(SubprogramDirectory).constData(), Utf8(CanonTraceFile).constData(),
                                Utf8(MessageFile).constData(), AxesMask);
}

int32_t CompilerSetParameter(const QString& Key, int32_t ValueType, const QString& Value) {
  return VelmoraCncCompilerSetParameter(Utf8(Key).constData(), ValueType, Utf8(Value).constData());
}

int32_t CompilerSetUserMacroDirectory(const QString& Directory) {
  return VelmoraCncCompilerSetUserMacroDirectory(Utf8(Directory).constData());
}

int32_t CompilerSetGcodeNamedParameter(const QString& Name, bool Flag, double Value) {
  return VelmoraCncCompilerSetGcodeNamedParameter(Utf8(Name).constData(), Flag ? 1 : 0, Value);
}

int32_t CompilerCompileFromFile(const QString& FileName, bool BlockDelete, uint32_t RestartLine) {
  return VelmoraCncCompilerCompileFromFile(Utf8(FileName).constData(), BlockDelete ? 1 : 0, RestartLine);
}

int32_t CompilerAbortCompilation() { return VelmoraCncCompilerAbortCompilation(); }

int32_t CompilerWriteCanonCmdBufferToFile(const QString& FileName) {
  return VelmoraCncCompilerWriteCanonCmdBufferToFile(Utf8(FileName).constData());
}

const uint32_t* CompilerGetCanonCmdBuffer(uint64_t& Count) {
  // Zeroed before the call in case the library leaves it unwritten, and again after a null result,
  // so a null pointer is never paired with a nonzero count.
  Count = 0;
  const uint32_t* words = VelmoraCncCompilerGetCanonCmdBuffer(&Count);
  if (!words) Count = 0;
  return words;
}

int32_t CompilerGetEndLineNumber(int32_t& Line) { return VelmoraCncCompilerGetEndLineNumber(&Line); }

int32_t CompilerGetCanonLayerErrorCode() { return VelmoraCncCompilerGetCanonLayerErrorCode(); }

int32_t CompilerGetErrorInfoEvo(int32_t& Code, int32_t& Line, int32_t& FileLine, uint32_t BufferLength,
                                QString& FileName) {
  // The numeric details are still fetched without a buffer; only the file name is skipped.
  if (BufferLength == 0) return VelmoraCncCompilerGetErrorInfoEvo(&Code, &Line, &FileLine, 0, nullptr);
  std::vector<char> buffer(BufferLength, '\0');
  const int32_t result = VelmoraCncCompilerGetErrorInfoEvo(&Code, &Line, &FileLine, BufferLength, buffer.data());
  // Runs whatever the result is: if the library wrote no text, the zero-filled buffer turns
  // FileName into an empty string.
  FileName = QString::fromUtf8(BufferText(buffer));
  return result;
}

int32_t CompilerGetUserCompileTimeErrorMessage(uint32_t BufferLength, QString& Text) {
  if (BufferLength == 0) return VelmoraCncCompilerGetUserCompileTimeErrorMessage(0, nullptr);
  std::vector<char> buffer(BufferLength, '\0');
  const int32_t result = VelmoraCncCompilerGetUserCompileTimeErrorMessage(BufferLength, buffer.data());
  // Same buffer handling as for the file name but another codec: a lone byte 0xE9 is a valid
  // letter in Windows-1252 and malformed in UTF-8.
  Text = Windows1252ToString(BufferText(buffer));
  return result;
}

int32_t CompilerGetExternalDataCmdCount() { return VelmoraCncCompilerGetExternalDataCmdCount(); }

int32_t CompilerGetExternalDataRequestInfo(int32_t& Id, int32_t& CanonCode, int32_t& Line, int32_t& Block) {
  // The export takes unsigned addresses, hence the locals. They start at 0, so an output the
  // library does not write reads 0, and the casts back keep the bits: 0xFFFFFFFF becomes -1.
  uint32_t id = 0, code = 0, line = 0, block = 0;
  const int32_t result = VelmoraCncCompilerGetExternalDataRequestInfo(&id, &code, &line, &block);
  Id = static_cast<int32_t>(id);
  CanonCode = static_cast<int32_t>(code);
  Line = static_cast<int32_t>(line);
  Block = static_cast<int32_t>(block);
  return result;
}

int32_t CompilerAddRuntimeDataInfo(uint32_t Id, uint32_t CanonCode, const TCNCRuntimeData& Data) {
  // The library is given the address of a local copy, which ends with this call, and not that of
  // the caller's record.
  const std::array<double, 20> values = Data.Data;
  return VelmoraCncCompilerAddRuntimeDataInfo(Id, CanonCode, values.data());
}

int32_t CompilerSetAutoremoveRuntimeData(int32_t Value) {
  // Any nonzero value counts as on: 5 and -1 both go over as 1.
  return VelmoraCncCompilerSetAutoremoveRuntimeData(Value != 0 ? 1 : 0);
}

int32_t CompilerGetFirstCommandId(int32_t& Id) {
  uint32_t id = 0;
  const int32_t result = VelmoraCncCompilerGetFirstCommandId(&id);
  Id = static_cast<int32_t>(id);
  return result;
}

int32_t CompilerGetGcodeParameter(uint32_t Index, double& Value) {
  return VelmoraCncCompilerGetGcodeParameter(Index, &Value);
}

int32_t CompilerGetLastTargetPosition(TCNCAxesData& Position) {
  // The library writes six doubles straight into the record, which relies on its fields lying in
  // axis order without gaps.
  return VelmoraCncCompilerGetLastTargetPosition(Position.Data());
}

bool CompilerGetMessage(uint32_t Index, QString& Text) {
  const char* text = VelmoraCncCompilerGetMessage(Index);
  if (!text) return false;
  // Copies the text out of the library's storage, so Text does not depend on how long that pointer
  // stays valid.
  Text = Windows1252ToString(QByteArray(text));
  return true;
}

bool CompilerGetMediaPath(uint32_t Index, QString& Text) {
  const char* text = VelmoraCncCompilerGetMediaPath(Index);
  if (!text) return false;
  Text = Windows1252ToString(QByteArray(text));
  return true;
}

int32_t CompilerGetVersion(TCNCVersion& Version) {
  // Cleared before the library is asked, so a failure cannot leave an earlier version in the
  // record.
  Version.Init();
  try {
    const char* text = VelmoraCncCompilerGetVersion();
    // A null text is parsed as an empty one, which clears the record and still returns 0; only an
    // exception gives the failure code.
    Version.Init(text ? QString::fromUtf8(text) : QString());
    return 0;
  } catch (const std::exception& e) {
    qCWarning(lcCompiler) << "CompilerGetVersion:" << e.what();
    Version.Init();
    return CompilerUnexpectedFailure;
  }
}

int32_t CompilerEncryptFile(const QString& Source, const TCNCEncryptionKey& Key, const QString& Destination) {
  // A key with at least one nonzero byte is passed by address from this local copy. An all-zero
  // key goes over as a null pointer, not as sixteen zero bytes.
  const TCNCEncryptionKey key = Key;
  return VelmoraCncCompilerEncryptFile(
      Utf8(Source).constData(), key.IsEncryptionKeyEmpty() ? nullptr : key.Bytes.data(), Utf8(Destination).constData());
}
