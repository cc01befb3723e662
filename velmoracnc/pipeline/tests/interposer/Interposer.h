// Forged answers of the motion library for the interposer tests. The test program defines some of the library's
// exports itself; each passes the call on to the library's own (dlsym(RTLD_NEXT)) and, when a test armed it, changes
// the answer on the way back. Tests arm one forge at a time and disarm it with TForge::Reset (the fixture does). The
// compile-runtime thread may call them while a compile entry waits; the tests read the records after it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct TForge {
  // VelmoraCncGetBlockArgs: add to the reported count; write the first argument of 10-argument blocks.
  int32_t BlockCountDelta = 0;
  std::optional<int32_t> TenArgsFirstValue;
  // VelmoraCncCompilerGetErrorInfoEvo: fill the whole buffer with this character (no terminator), answer 1 with
  // this code and lines.
  char ErrorFileNameFill = 0;
  int32_t ErrorCode = 0, ErrorLine = 0, ErrorFileLine = 0;
  // VelmoraCncCompilerGetErrorInfoEvo: answer 1 with ErrorCode, ErrorLine, ErrorFileLine and this file name.
  std::optional<std::string> ErrorFileName;
  // VelmoraCncCompilerGetUserCompileTimeErrorMessage: the program's own message (nullopt: the library's answer).
  std::optional<std::string> UserMessage;
  // VelmoraCncCompilerGetCanonLayerErrorCode.
  std::optional<int32_t> LayerCode;
  // VelmoraCncGetTrespassedBoundsInfo (feed max, feed min, fast max, fast min) and
  // VelmoraCncGetTrespassedDynamicsInfo (speed lines, reached speeds, acceleration lines, reached accelerations).
  std::optional<std::array<std::array<int32_t, 6>, 4>> BoundsLines;
  std::optional<std::array<std::array<int32_t, 6>, 2>> DynamicsLines;
  // Record the keys and texts of VelmoraCncCompilerSetParameter and the names and values of VelmoraCncSetParam.
  bool Record = false;
  std::vector<std::pair<std::string, std::string>> CompilerParameters;
  std::vector<std::pair<std::string, double>> InterpolatorParameters;

  // VelmoraCncCompilerSetGcodeNamedParameter: names and values (with Record); the name refused with 1; the name at
  // which the call throws.
  std::vector<std::pair<std::string, double>> NamedParameters;
  std::string RefuseNamedParameter;
  std::string ThrowAtNamedParameter;
  // VelmoraCncGetToolPathLength: the tool at which the call throws.
  std::optional<int32_t> ThrowAtToolPathLength;
  // VelmoraCncCompilerCompileFromFile: calls counted; VelmoraCncCompilerAddRuntimeDataInfo: every answer refused.
  int CompileCalls = 0;
  bool RefuseRuntimeData = false;
  // VelmoraCncCompilerGetLastTargetPosition: this position X .. C, answered as found.
  std::optional<std::array<double, 6>> LastTargetPosition;
  // VelmoraCncUpdate: every step fails (-1); VelmoraCncGetErrorInfo: this record, its first entry the error code.
  std::optional<std::array<int32_t, 10>> InterpolatorError;

  static TForge& Get();
  static void Reset() { Get() = TForge{}; }
};
