// The stream runner: any bytes as a canon stream (32-bit words, as the compiler writes them) loaded into an
// interpolator handle and run for a bounded number of samples, with the stream file reader on the same bytes.
#include "FuzzSupport.h"
#include "mk_interpolator.h"
#include "mk_interpolator_run.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A three-axis machine, as the library's own tests set one up.
void* NewMachine() {
  void* h = VelmoraCncGetHandle();
  for (const char* axis : {"X", "Y", "Z"}) {
    auto set = [&](const char* name, double v) { VelmoraCncSetParam(h, (std::string(axis) + name).c_str(), v); };
    set("AxisType", 1);
    set("Measure", 1000);
    set("Pulse", 1000);
    set("MaxVelocity", 6000);
    set("Acceleration", 1000000);
    set("MaxLimitJog", 500000);
    set("MinLimitJog", -500000);
  }
  VelmoraCncSetParam(h, "SpindleMaxSpeed", 24000);
  VelmoraCncAllParametersSet(h, 4, 1000);
  return h;
}

// Enough samples (and planned motion time, in milliseconds) to run a short stream to its end; a long one is cut,
// which is no fault. A slow move may report a sample only every 65536 sample times.
constexpr int kSamples = 20000;
constexpr int32_t kMotionTime = 600000;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint32_t> words(size / 4);
  if (!words.empty()) std::memcpy(words.data(), data, words.size() * 4);
  void* h = NewMachine();
  if (VelmoraCncLoadCanonArray(h, words.data(), static_cast<uint32_t>(words.size())) == 0 &&
      VelmoraCncSendCmd(h, 1, nullptr, 0) == 0) {
    int result = 1;
    int32_t duration = 0;
    for (int i = 0; i < kSamples && result == 1 && duration < kMotionTime; ++i) {
      int32_t line = 0, type = 0;
      uint32_t id = 0;
      double joints[6] = {}, tcp[3] = {}, speed = 0;
      result = VelmoraCncUpdate(h, 0, &line, &type, &id, &duration, joints, nullptr, nullptr, tcp, &speed);
    }
    int32_t record[10] = {};
    // A run that stops with an error says which.
    if (VelmoraCncGetErrorInfo(h, record) == 0 && result == -1) __builtin_trap();
  }
  VelmoraCncFreeHandle(h);
  // The same bytes as a stream file.
  const std::string file = vxfuzz::WriteScratch("stream.bin", data, size);
  void* f = NewMachine();
  VelmoraCncLoadCanonFile(f, file.c_str());
  VelmoraCncFreeHandle(f);
  return 0;
}
