// Command line and configuration file of the emulator.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

namespace bemu {

using json = nlohmann::json;

struct Identity {
  int cpuId = 0x55;
  int hardwareId = 0x21;
  uint32_t serial = 300;
  std::string projectId = "VelmoraCNC-1";
  int appVersion = 4, appRelease = 12, interfaceLevel = 14;
  std::string options = "R";
  uint32_t partNumber = 1001, customization = 0;
  std::string hardwareVersion = "H1.0";
  std::string osName = "KYRONOS";
  int osVersion = 5, osMajor = 2, osMinor = 7;
  uint32_t osChecksum = 0x5A17C0DEu;
  int pldVersion = 3, pldMajor = 1;
  uint32_t customerId = 0;
  uint32_t feature1 = 0x64123700u, feature2 = 0x12000000u;

  json toJson() const;
  // Applies the keys present in j; unknown keys are an error.
  bool apply(const json& j, std::string* error);
};

struct Options {
  std::string bind = "127.0.0.1";
  int port = 5001;
  int controlPort = -1;  // -1: port + 100 (0 when port is 0)
  bool controlOff = false;
  int udpPort = 1460;
  bool udpOff = false;
  std::string udpBind = "0.0.0.0";
  int udpBoards = 1;  // boards answering discovery: serial numbers serial, serial + 1, ...
  std::string configFile, stateDir, settingsFile, logFile;
  Identity identity;
  int mode = 3;
  bool portUser = false;
  bool homed = false;
  std::string motion = "default";  // "default": kernel when the motion library is built, else simple
  int sampleMs = 4;
  double timeScale = 1.0;
  bool timeStep = false;
  int bufferBlocks = 64;
  bool strict = true;
  uint64_t seed = 1;
  bool verbose = false;
  bool replaceSecondClient = false;
  int rebootMs = 2000;
  int watchdogMs = 3000;
  int toolChangeMs = 1000;        // machine time a tool change keeps the board in smChangeTool
  int scanBufferPoints = 1400;    // scan points the board buffers while a block waits for the HMI
  json machine = json::object();  // initial machine values (control "machine" keys)
  json faults = json::array();    // faults armed at start

  int effectiveControlPort() const { return controlPort >= 0 ? controlPort : (port == 0 ? 0 : port + 100); }
};

// Parses the command line (and the --config file it names); on error returns false with a message.
// `help` is set for --help.
bool parseOptions(int argc, const char* const* argv, Options& o, std::string* error, bool* help);
// The --help text, printed from the same table the parser uses.
std::string usageText();

}  // namespace bemu
