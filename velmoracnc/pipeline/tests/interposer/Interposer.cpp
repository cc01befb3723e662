// The library's exports as the test program defines them: pass through, forge where armed.
#include "Interposer.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "mk_compiler.h"
#include "mk_interpolator.h"

TForge& TForge::Get() {
  static TForge forge;
  return forge;
}

namespace {

template <typename F>
F Real(const char* Name) {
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
  if (count && *count == 10 && f.TenArgsFirstValue) values[0] = *f.TenArgsFirstValue;
  if (count) *count += f.BlockCountDelta;
  return r;
}

int32_t VelmoraCncCompilerGetErrorInfoEvo(int32_t* code, int32_t* line, int32_t* line_in_file, uint64_t length,
                                          char* file_name) {
  static auto real =
      Real<int32_t (*)(int32_t*, int32_t*, int32_t*, uint64_t, char*)>("VelmoraCncCompilerGetErrorInfoEvo");
  const TForge& f = TForge::Get();
  if (!f.ErrorFileNameFill) return real(code, line, line_in_file, length, file_name);
  *code = f.ErrorCode;
  *line = f.ErrorLine;
  if (line_in_file) *line_in_file = f.ErrorFileLine;
  if (file_name && length) std::memset(file_name, f.ErrorFileNameFill, length);  // no terminator: the name fills it
  return f.ErrorCode > 4 ? 1 : 0;
}

int32_t VelmoraCncCompilerGetUserCompileTimeErrorMessage(uint32_t length, char* buffer) {
  static auto real = Real<int32_t (*)(uint32_t, char*)>("VelmoraCncCompilerGetUserCompileTimeErrorMessage");
  const TForge& f = TForge::Get();
  if (!f.UserMessage) return real(length, buffer);
  if (f.UserMessage->empty()) return 1;
  std::memset(buffer, 0, length);
  std::memcpy(buffer, f.UserMessage->data(), std::min<size_t>(length, f.UserMessage->size()));
  return 0;
}

int32_t VelmoraCncCompilerGetCanonLayerErrorCode(void) {
  static auto real = Real<int32_t (*)()>("VelmoraCncCompilerGetCanonLayerErrorCode");
  const TForge& f = TForge::Get();
  return f.LayerCode ? *f.LayerCode : real();
}

int32_t VelmoraCncCompilerSetParameter(const char* key, int32_t value_type, const char* value) {
  static auto real = Real<int32_t (*)(const char*, int32_t, const char*)>("VelmoraCncCompilerSetParameter");
  TForge& f = TForge::Get();
  if (f.Record) f.CompilerParameters.emplace_back(key, std::to_string(value_type) + ":" + value);
  return real(key, value_type, value);
}

int VelmoraCncSetParam(void* handle, const char* name, double value) {
  static auto real = Real<int (*)(void*, const char*, double)>("VelmoraCncSetParam");
  TForge& f = TForge::Get();
  if (f.Record) f.InterpolatorParameters.emplace_back(name, value);
  return real(handle, name, value);
}

}  // extern "C"
