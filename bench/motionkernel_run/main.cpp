// mk_run: runs a canonical stream file (as written by mk_compile) through an interpolator handle
// of a three-axis machine and prints the samples per second and the planned duration.
//
//   mk_run STREAM [--sample MS] [--buffer BLOCKS]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "machine.h"
#include "mk_interpolator.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: mk_run STREAM [--sample MS] [--buffer BLOCKS]\n");
    return 2;
  }
  int sample = 4, buffer = 2000;
  // Options are read in pairs, the name at i and its value at i + 1.
  for (int i = 2; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--sample"))
      sample = std::atoi(argv[i + 1]);
    else if (!std::strcmp(argv[i], "--buffer"))
      buffer = std::atoi(argv[i + 1]);
    else {
      std::fprintf(stderr, "mk_run: unknown option %s\n", argv[i]);
      return 2;
    }
  }
  void* h = make_machine(sample, buffer);
  // make_machine has already printed the reason, and there is no handle to free.
  if (!h) return 1;
  int r = VelmoraCncLoadCanonFile(h, argv[1]);
  if (r != 0) {
    int32_t record[10] = {};
    VelmoraCncGetErrorInfo(h, record);
    std::fprintf(stderr, "mk_run: loading %s failed with %d (argument %d)\n", argv[1], r, record[1]);
    VelmoraCncFreeHandle(h);
    return 1;
  }
  const RunSummary s = run_loaded(h);
  // run_loaded stops at the first result other than 1, so here 0 means the end of the stream and
  // other values a failure.
  if (s.result != 0) {
    int32_t record[10] = {};
    // Here the error code is the return value, while its arguments are read from the record,
    // starting at index 1.
    const int code = VelmoraCncGetErrorInfo(h, record);
    std::fprintf(stderr, "mk_run: run failed: error %d, arguments %d %d %d %d %d\n", code, record[1], record[2],
                 record[3], record[4], record[5]);
    VelmoraCncFreeHandle(h);
    return 1;
  }
  // The real-time factor is planned seconds over wall seconds: 12,000 ms planned and run in 0.5 s
  // gives 24.0x. End positions are divided by 1000 to print millimetres.
  std::printf(
      "%llu samples in %.3f s: %.0f samples/s; planned duration %.3f s (%.1fx real time); end X %.3f Y %.3f Z %.3f "
      "mm\n",
      static_cast<unsigned long long>(s.samples), s.wall_s, s.wall_s > 0 ? s.samples / s.wall_s : 0.0,
      s.duration_ms / 1000.0, s.wall_s > 0 ? s.duration_ms / 1000.0 / s.wall_s : 0.0, s.x / 1000.0, s.y / 1000.0,
      s.z / 1000.0);
  // As on both failure paths above, the handle is released before main returns.
  VelmoraCncFreeHandle(h);
  return 0;
}
