// The library's exports as the test program defines them: pass through, forge where armed.
#include "Interposer.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "mk_compiler.h"
#include "mk_interpolator.h"

// Stands between the pipeline and the motion library by defining functions under the library's own
// exported names, so that calls bind here first. Each wrapper looks up the library's function
// once, then asks the one shared TForge whether to pass the call on, record it, alter its answer,
// answer in the library's place or throw. The lookup comes first even when a forge answers, so a
// missing export aborts the test program either way. The shared object lives as long as the
// process, so what one test arms or records stays until Reset.
TForge& TForge::Get() {
  static TForge forge;
  return forge;
}

namespace {

template <typename F>
F Real(const char* Name) {
  // RTLD_NEXT searches only the objects after this one. A search from the start would find the
  // wrapper itself, and the call would recurse without end. A missing symbol aborts here with its
  // name, before a null pointer can be called.
  void* f = dlsym(RTLD_NEXT, Name);
  if (!f) {
    std::fprintf(stderr, "interposer: %s not found in the library\n", Name);
    std::abort();
  }
  return reinterpret_cast<F>(f);
}

}  // namespace

extern "C" {

int VelmoraCncGetBlockArgs(void* handle, int32_t* count, int32_t* values) {
  static auto real = Real<int (*)(void*, int32_t*, int32_t*)>("VelmoraCncGetBlockArgs");
  const int r = real(handle, count, values);
  TForge& f = TForge::Get();
  // The test for 10 needs the library's own count, so it must come before the delta is added. With
  // a delta of 1 a 10-argument block is still recognised and then reported as 11, while the return
  // code stays the library's.
  if (count && *count == 10 && f.TenArgsFirstValue) values[0] = *f.TenArgsFirstValue;
  if (count) *count += f.BlockCountDelta;
  return r;
}

int32_t VelmoraCncCompilerGetErrorInfoEvo(int32_t* code, int32_t* line, int32_t* line_in_file, uint64_t length,
                                          char* file_name) {
  static auto real =
      Real<int32_t (*)(int32_t*, int32_t*, int32_t*, uint64_t, char*)>("VelmoraCncCompilerGetErrorInfoEvo");
  const TForge& f = TForge::Get();
  // A forged file name wins over the fill character. Both paths write code and line unchecked, so
  // callers must pass them.
  if (f.ErrorFileName) {
    *code = f.ErrorCode;
    *line = f.ErrorLine;
    if (line_in_file) *line_in_file = f.ErrorFileLine;
    if (file_name && length) std::snprintf(file_name, length, "%s", f.ErrorFileName->c_str());
    return 1;
  }
  if (!f.ErrorFileNameFill) return real(code, line, line_in_file, length, file_name);
  *code = f.ErrorCode;
  *line = f.ErrorLine;
  if (line_in_file) *line_in_file = f.ErrorFileLine;
  if (file_name && length) std::memset(file_name, f.ErrorFileNameFill, length);  // no terminator: the name fills it
  // Code 16 answers 1 and code 4 answers 0, with the fields filled in both cases.
  return f.ErrorCode > 4 ? 1 : 0;
}

int32_t VelmoraCncCompilerGetUserCompileTimeErrorMessage(uint32_t length, char* buffer) {
  static auto real = Real<int32_t (*)(uint32_t, char*)>("VelmoraCncCompilerGetUserCompileTimeErrorMessage");
  const TForge& f = TForge::Get();
  if (!f.UserMessage) return real(length, buffer);
  // An empty message answers 1 and leaves the buffer untouched. Other texts are cut at length, and
  // one that fills the buffer gets no terminator: 300 characters into 256 bytes leave 256 and no
  // zero.
  if (f.UserMessage->empty()) return 1;
  std::memset(buffer, 0, length);
  std::memcpy(buffer, f.UserMessage->data(), std::min<size_t>(length, f.UserMessage->size()));
  return 0;
}

int32_t VelmoraCncCompilerGetCanonLayerErrorCode(void) {
  static auto real = Real<int32_t (*)()>("VelmoraCncCompilerGetCanonLayerErrorCode");
  const TForge& f = TForge::Get();
  // Presence is tested, not the value, so that layer code 0 can be forged too.
  return f.LayerCode ? *f.LayerCode : real();
}

int32_t VelmoraCncCompilerSetParameter(const char* key, int32_t value_type, const char* value) {
  static auto real = Real<int32_t (*)(const char*, int32_t, const char*)>("VelmoraCncCompilerSetParameter");
  TForge& f = TForge::Get();
  // Recorded before the library answers, so refused keys are kept as well. Type 11 with text 2.5
  // becomes "11:2.5".
  if (f.Record) f.CompilerParameters.emplace_back(key, std::to_string(value_type) + ":" + value);
  return real(key, value_type, value);
}

int32_t VelmoraCncCompilerSetGcodeNamedParameter(const char* name, uint8_t flag, double value) {
  static auto real = Real<int32_t (*)(const char*, uint8_t, double)>("VelmoraCncCompilerSetGcodeNamedParameter");
  TForge& f = TForge::Get();
  if (f.Record) f.NamedParameters.emplace_back(name, value);
  // The name is already recorded when the call throws or is refused, and the library sees neither
  // call.
  if (name == f.ThrowAtNamedParameter) throw std::runtime_error("forged failure");
  if (name == f.RefuseNamedParameter) return 1;
  return real(name, flag, value);
}

int32_t VelmoraCncCompilerCompileFromFile(const char* file_name, uint8_t block_delete, uint32_t restart_line) {
  static auto real = Real<int32_t (*)(const char*, uint8_t, uint32_t)>("VelmoraCncCompilerCompileFromFile");
  // Counted before the call and without Record, so failed compiles count too.
  ++TForge::Get().CompileCalls;
  return real(file_name, block_delete, restart_line);
}

int32_t VelmoraCncCompilerAddRuntimeDataInfo(uint32_t id, uint32_t canon_code, const double* values) {
  static auto real = Real<int32_t (*)(uint32_t, uint32_t, const double*)>("VelmoraCncCompilerAddRuntimeDataInfo");
  if (TForge::Get().RefuseRuntimeData) return -1;
  return real(id, canon_code, values);
}

int32_t VelmoraCncCompilerGetLastTargetPosition(double* position) {
  static auto real = Real<int32_t (*)(double*)>("VelmoraCncCompilerGetLastTargetPosition");
  const TForge& f = TForge::Get();
  if (!f.LastTargetPosition) return real(position);
  std::memcpy(position, f.LastTargetPosition->data(), sizeof(double) * 6);
  return 0;
}

int VelmoraCncUpdate(void* handle, uint32_t selection, int32_t* line, int32_t* block_type, uint32_t* block_id,
                     int32_t* motion_duration, double* joint_position, double* joint_velocity,
                     double* joint_acceleration, double* tcp_position, double* tcp_velocity) {
  static auto real = Real<int (*)(void*, uint32_t, int32_t*, int32_t*, uint32_t*, int32_t*, double*, double*, double*,
                                  double*, double*)>("VelmoraCncUpdate");
  // The outputs keep the caller's values. The same field arms VelmoraCncGetErrorInfo, so the
  // failure and its reason agree.
  if (TForge::Get().InterpolatorError) return -1;
  return real(handle, selection, line, block_type, block_id, motion_duration, joint_position, joint_velocity,
              joint_acceleration, tcp_position, tcp_velocity);
}

int VelmoraCncGetErrorInfo(void* handle, int32_t* record) {
  static auto real = Real<int (*)(void*, int32_t*)>("VelmoraCncGetErrorInfo");
  const TForge& f = TForge::Get();
  if (!f.InterpolatorError) return real(handle, record);
  std::memcpy(record, f.InterpolatorError->data(), sizeof(int32_t) * 10);
  return (*f.InterpolatorError)[0];
}

int VelmoraCncSetParam(void* handle, const char* name, double value) {
  static auto real = Real<int (*)(void*, const char*, double)>("VelmoraCncSetParam");
  TForge& f = TForge::Get();
  if (f.Record) f.InterpolatorParameters.emplace_back(name, value);
  return real(handle, name, value);
}

int VelmoraCncGetToolPathLength(void* handle, int32_t tool_id, double* feed_length, double* fast_length) {
  static auto real = Real<int (*)(void*, int32_t, double*, double*)>("VelmoraCncGetToolPathLength");
  // An empty optional equals no tool number, so the disarmed forge never throws.
  if (TForge::Get().ThrowAtToolPathLength == tool_id) throw std::runtime_error("forged failure");
  return real(handle, tool_id, feed_length, fast_length);
}

int VelmoraCncGetTrespassedBoundsInfo(void* handle, int32_t* max_line, int32_t* min_line, int32_t* traverse_max_line,
                                      int32_t* traverse_min_line) {
  static auto real = Real<int (*)(void*, int32_t*, int32_t*, int32_t*, int32_t*)>("VelmoraCncGetTrespassedBoundsInfo");
  const TForge& f = TForge::Get();
  if (!f.BoundsLines) return real(handle, max_line, min_line, traverse_max_line, traverse_min_line);
  // This order must match BoundsLines: feed maximum and minimum, then the same for traverse. All
  // four pointers need room for six lines.
  int32_t* out[4] = {max_line, min_line, traverse_max_line, traverse_min_line};
  for (int k = 0; k < 4; ++k) std::memcpy(out[k], (*f.BoundsLines)[k].data(), sizeof(int32_t) * 6);
  return 0;
}

int VelmoraCncGetTrespassedDynamicsInfo(void* handle, int32_t* velocity_line, double* velocity_value,
                                        int32_t* acceleration_line, double* acceleration_value) {
  static auto real = Real<int (*)(void*, int32_t*, double*, int32_t*, double*)>("VelmoraCncGetTrespassedDynamicsInfo");
  const TForge& f = TForge::Get();
  if (!f.DynamicsLines) return real(handle, velocity_line, velocity_value, acceleration_line, acceleration_value);
  std::memcpy(velocity_line, (*f.DynamicsLines)[0].data(), sizeof(int32_t) * 6);
  std::memcpy(acceleration_line, (*f.DynamicsLines)[1].data(), sizeof(int32_t) * 6);
  // A fixed 7 for both values on all six axes lets a test recognise the forged reading.
  for (int k = 0; k < 6; ++k) velocity_value[k] = acceleration_value[k] = 7;
  return 0;
}

}  // extern "C"
