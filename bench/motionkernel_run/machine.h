// A three-axis machine for the run tools: 1:1 scaling, 6000 mm/min, 1 m/s^2, +-1 m of travel.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct RunSummary {
  int result = 0;           // last result of VelmoraCncUpdate
  uint64_t samples = 0;     // update calls
  int32_t duration_ms = 0;  // planned duration (sum of sample times)
  double wall_s = 0.0;
  double x = 0, y = 0, z = 0;
};

// A committed handle, or null with a message on stderr.
void* make_machine(int sample_ms, int buffer);
// Starts the loaded stream and steps it to its end.
RunSummary run_loaded(void* handle);
// Compiles a G-code text through the compiler's exports; the words of its stream, empty on failure.
std::vector<uint32_t> compile_program(const std::string& text);
