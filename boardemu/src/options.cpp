#include "options.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace bemu {

json Identity::toJson() const {
  return json{{"cpu_id", cpuId},
              {"hardware_id", hardwareId},
              {"serial", serial},
              {"project_id", projectId},
              {"app_version", appVersion},
              {"app_release", appRelease},
              {"interface_level", interfaceLevel},
              {"options", options},
              {"part_number", partNumber},
              {"customization", customization},
              {"hardware_version", hardwareVersion},
              {"os_name", osName},
              {"os_version", osVersion},
              {"os_major", osMajor},
              {"os_minor", osMinor},
              {"os_checksum", osChecksum},
              {"pld_version", pldVersion},
              {"pld_major", pldMajor},
              {"customer_id", customerId},
              {"feature1", feature1},
              {"feature2", feature2}};
}

bool Identity::apply(const json& j, std::string* error) {
  auto fail = [&](const std::string& e) {
    if (error) *error = e;
    return false;
  };
  if (!j.is_object()) return fail("identity must be an object");
  for (auto& [k, v] : j.items()) {
    if (k == "cmd" || k == "now") continue;
    auto num = [&](auto& field, int64_t lo, int64_t hi) {
      if (!v.is_number_integer()) return fail(k + " must be an integer");
      int64_t x = v.get<int64_t>();
      if (x < lo || x > hi) return fail(k + " out of range");
      field = static_cast<std::remove_reference_t<decltype(field)>>(x);
      return true;
    };
    auto text = [&](std::string& field, size_t maxLen) {
      if (!v.is_string()) return fail(k + " must be a text");
      if (v.get<std::string>().size() > maxLen) return fail(k + " too long");
      field = v.get<std::string>();
      return true;
    };
    bool ok;
    if (k == "cpu_id")
      ok = num(cpuId, 0, 255);
    else if (k == "hardware_id")
      ok = num(hardwareId, 0, 255);
    else if (k == "serial")
      ok = num(serial, 0, 0xFFFFFFFFll);
    else if (k == "project_id")
      ok = text(projectId, 180);
    else if (k == "app_version")
      ok = num(appVersion, 0, 65535);
    else if (k == "app_release")
      ok = num(appRelease, 0, 65535);
    else if (k == "interface_level")
      ok = num(interfaceLevel, 0, 65535);
    else if (k == "options")
      ok = text(options, 180);
    else if (k == "part_number")
      ok = num(partNumber, 0, 0xFFFFFFFFll);
    else if (k == "customization")
      ok = num(customization, 0, 0xFFFFFFFFll);
    else if (k == "hardware_version")
      ok = text(hardwareVersion, 4);
    else if (k == "os_name")
      ok = text(osName, 9);
    else if (k == "os_version")
      ok = num(osVersion, 0, 255);
    else if (k == "os_major")
      ok = num(osMajor, 0, 255);
    else if (k == "os_minor")
      ok = num(osMinor, 0, 255);
    else if (k == "os_checksum")
      ok = num(osChecksum, 0, 0xFFFFFFFFll);
    else if (k == "pld_version")
      ok = num(pldVersion, 0, 255);
    else if (k == "pld_major")
      ok = num(pldMajor, 0, 255);
    else if (k == "customer_id")
      ok = num(customerId, 0, 0xFFFFFFFFll);
    else if (k == "feature1")
      ok = num(feature1, 0, 0xFFFFFFFFll);
    else if (k == "feature2")
      ok = num(feature2, 0, 0xFFFFFFFFll);
    else
      return fail("unknown identity key " + k);
    if (!ok) return false;
  }
  return true;
}

const char* usageText() {
  return "usage: boardemu [options]\n"
         "  --bind=ADDR              TCP listen address (127.0.0.1)\n"
         "  --port=N                 TCP port (5001); 0 = ephemeral\n"
         "  --control-port=N|off     control channel port (port + 100)\n"
         "  --udp-port=N|off         UDP configuration port (1460)\n"
         "  --udp-bind=ADDR          UDP listen address (0.0.0.0)\n"
         "  --config=FILE            JSON file: identity, machine, faults\n"
         "  --state-dir=DIR          keep settings and firmware identity across restarts\n"
         "  --settings=FILE          initial board settings from a settings.xml file\n"
         "  --interface-level=N      application interface level (14)\n"
         "  --cpu-id=N               board type (0x55)\n"
         "  --hardware-id=N          hardware id (0x21)\n"
         "  --serial=N               serial number (300)\n"
         "  --project-id=TEXT        application title (VelmoraCNC-1)\n"
         "  --app-version=N --app-release=N --options=TEXT   application version (4, 12, R)\n"
         "  --mode=N                 run mode at start (3)\n"
         "  --port-kind=prog|user    answer to YR (prog)\n"
         "  --homed                  start with all enabled axes homed\n"
         "  --motion=simple|kernel   motion backend (simple)\n"
         "  --sample-ms=N            sample time (4)\n"
         "  --time-scale=F|step      machine time speed (1.0)\n"
         "  --buffer-blocks=N        transfer prefetch (64)\n"
         "  --strict | --lenient     refuse malformed requests (strict)\n"
         "  --log=FILE               record as JSON lines\n"
         "  --seed=N                 seed of random values (1)\n"
         "  --verbose                trace every frame on standard error\n"
         "  --on-second-client=refuse|replace   (refuse)\n"
         "  --reboot-ms=N            time offline after a reboot (2000)\n"
         "  --watchdog-ms=N          keep-alive watchdog, 0 = off (3000)\n";
}

namespace {

bool parseInt(const std::string& s, int64_t& out) {
  if (s.empty()) return false;
  char* end = nullptr;
  errno = 0;
  long long v = std::strtoll(s.c_str(), &end, 0);  // decimal or 0x hexadecimal
  if (errno || *end) return false;
  out = v;
  return true;
}

bool readConfig(const std::string& path, Options& o, std::string* error) {
  std::ifstream in(path);
  if (!in) {
    *error = "cannot read config file " + path;
    return false;
  }
  json j;
  try {
    j = json::parse(in);
  } catch (const std::exception& e) {
    *error = path + ": " + e.what();
    return false;
  }
  if (!j.is_object()) {
    *error = path + ": a JSON object is expected";
    return false;
  }
  for (auto& [k, v] : j.items()) {
    if (k == "identity") {
      if (!o.identity.apply(v, error)) {
        *error = path + ": " + *error;
        return false;
      }
    } else if (k == "machine") {
      if (!v.is_object()) {
        *error = path + ": machine must be an object";
        return false;
      }
      o.machine = v;
    } else if (k == "faults") {
      if (!v.is_array()) {
        *error = path + ": faults must be a list";
        return false;
      }
      o.faults = v;
    } else {
      *error = path + ": unknown key " + k;
      return false;
    }
  }
  return true;
}

}  // namespace

bool parseOptions(int argc, const char* const* argv, Options& o, std::string* error, bool* help) {
  std::string err;
  if (help) *help = false;
  // The configuration file is read first so that the command line overrides it.
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a.rfind("--config=", 0) == 0) {
      o.configFile = a.substr(9);
      if (!readConfig(o.configFile, o, &err)) {
        *error = err;
        return false;
      }
    }
  }
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    std::string key = a, val;
    bool hasVal = false;
    if (auto eq = a.find('='); eq != std::string::npos) {
      key = a.substr(0, eq);
      val = a.substr(eq + 1);
      hasVal = true;
    }
    auto need = [&]() {
      if (!hasVal) *error = key + " needs a value (" + key + "=...)";
      return hasVal;
    };
    auto integer = [&](int64_t lo, int64_t hi, int64_t& out) {
      if (!need()) return false;
      if (!parseInt(val, out) || out < lo || out > hi) {
        *error = "bad value for " + key + ": " + val;
        return false;
      }
      return true;
    };
    int64_t n = 0;
    if (key == "--help" || key == "-h") {
      if (help) *help = true;
      return true;
    } else if (key == "--config") {
      continue;
    } else if (key == "--bind") {
      if (!need()) return false;
      o.bind = val;
    } else if (key == "--port") {
      if (!integer(0, 65535, n)) return false;
      o.port = static_cast<int>(n);
    } else if (key == "--control-port") {
      if (!need()) return false;
      if (val == "off")
        o.controlOff = true;
      else if (!integer(0, 65535, n))
        return false;
      else
        o.controlPort = static_cast<int>(n);
    } else if (key == "--udp-port") {
      if (!need()) return false;
      if (val == "off")
        o.udpOff = true;
      else if (!integer(0, 65535, n))
        return false;
      else
        o.udpPort = static_cast<int>(n);
    } else if (key == "--udp-bind") {
      if (!need()) return false;
      o.udpBind = val;
    } else if (key == "--state-dir") {
      if (!need()) return false;
      o.stateDir = val;
    } else if (key == "--settings") {
      if (!need()) return false;
      o.settingsFile = val;
    } else if (key == "--log") {
      if (!need()) return false;
      o.logFile = val;
    } else if (key == "--interface-level") {
      if (!integer(0, 65535, n)) return false;
      o.identity.interfaceLevel = static_cast<int>(n);
    } else if (key == "--cpu-id") {
      if (!integer(0, 255, n)) return false;
      o.identity.cpuId = static_cast<int>(n);
    } else if (key == "--hardware-id") {
      if (!integer(0, 255, n)) return false;
      o.identity.hardwareId = static_cast<int>(n);
    } else if (key == "--serial") {
      if (!integer(0, 0xFFFFFFFFll, n)) return false;
      o.identity.serial = static_cast<uint32_t>(n);
    } else if (key == "--project-id") {
      if (!need()) return false;
      o.identity.projectId = val;
    } else if (key == "--app-version") {
      if (!integer(0, 65535, n)) return false;
      o.identity.appVersion = static_cast<int>(n);
    } else if (key == "--app-release") {
      if (!integer(0, 65535, n)) return false;
      o.identity.appRelease = static_cast<int>(n);
    } else if (key == "--options") {
      if (!need()) return false;
      o.identity.options = val;
    } else if (key == "--mode") {
      if (!integer(0, 255, n)) return false;
      o.mode = static_cast<int>(n);
    } else if (key == "--port-kind") {
      if (!need()) return false;
      if (val != "prog" && val != "user") {
        *error = "--port-kind is prog or user";
        return false;
      }
      o.portUser = val == "user";
    } else if (key == "--homed") {
      o.homed = true;
    } else if (key == "--motion") {
      if (!need()) return false;
      if (val == "kernel") {
        *error = "--motion=kernel: the interpolator backend is not part of this build";
        return false;
      }
      if (val != "simple") {
        *error = "--motion is simple or kernel";
        return false;
      }
      o.motion = val;
    } else if (key == "--sample-ms") {
      if (!integer(1, 1000, n)) return false;
      o.sampleMs = static_cast<int>(n);
    } else if (key == "--time-scale") {
      if (!need()) return false;
      if (val == "step") {
        o.timeStep = true;
      } else {
        char* end = nullptr;
        double f = std::strtod(val.c_str(), &end);
        if (*end || !(f > 0.0) || f > 10000.0) {
          *error = "bad value for --time-scale: " + val;
          return false;
        }
        o.timeScale = f;
      }
    } else if (key == "--buffer-blocks") {
      if (!integer(1, 100000, n)) return false;
      o.bufferBlocks = static_cast<int>(n);
    } else if (key == "--strict") {
      o.strict = true;
    } else if (key == "--lenient") {
      o.strict = false;
    } else if (key == "--seed") {
      if (!integer(0, INT64_MAX, n)) return false;
      o.seed = static_cast<uint64_t>(n);
    } else if (key == "--verbose") {
      o.verbose = true;
    } else if (key == "--on-second-client") {
      if (!need()) return false;
      if (val != "refuse" && val != "replace") {
        *error = "--on-second-client is refuse or replace";
        return false;
      }
      o.replaceSecondClient = val == "replace";
    } else if (key == "--reboot-ms") {
      if (!integer(0, 600000, n)) return false;
      o.rebootMs = static_cast<int>(n);
    } else if (key == "--watchdog-ms") {
      if (!integer(0, 600000, n)) return false;
      o.watchdogMs = static_cast<int>(n);
    } else {
      *error = "unknown option " + a;
      return false;
    }
  }
  return true;
}

}  // namespace bemu
