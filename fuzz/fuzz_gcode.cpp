// The G-code compiler through the motion library's exports: any bytes as a program file, compiled into the canon
// buffer from fresh parameter and tool files.
#include "FuzzSupport.h"
#include "mk_compiler.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The compiler writes the parameter file back: every input starts from the same files.
  const std::string params = vxfuzz::WriteScratch("params.var", "");
  const std::string tools = vxfuzz::WriteScratch("tools.tbl", "Slot\tToolId\n\n");
  const std::string system = (vxfuzz::ScratchDir() / "system").string();
  std::filesystem::create_directories(system);
  const std::string program = vxfuzz::WriteScratch("main.ngc", data, size);
  if (VelmoraCncCompilerInit(params.c_str(), tools.c_str(), system.c_str(), nullptr, nullptr, 0x07) != 0) return 0;
  // The loop guard at a thousand passes instead of the ten million of its safety bound: a runaway loop still ends
  // with the guard's error, in milliseconds rather than the minute ten million passes take under the sanitizers.
  VelmoraCncCompilerSetParameter("infinite_loop_threshold", VELMORA_CNC_VALUE_UINT32, "1000");
  VelmoraCncCompilerCompileFromFile(program.c_str(), 0, 0);
  int32_t code = 0, line = 0;
  VelmoraCncCompilerGetErrorInfo(&code, &line);
  uint64_t count = 0;
  VelmoraCncCompilerGetCanonCmdBuffer(&count);
  VelmoraCncCompilerFreeCanonCmdBuffer();
  return 0;
}
