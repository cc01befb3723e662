/*
 * Fills an Options value from the command line and from JSON configuration files named there, and
 * moves the emulated identity between JSON and the Identity struct. Two tables drive the work: one
 * ties identity keys to struct members, the other ties option names to help texts and handlers.
 * parseOptions first looks up the arguments in the option table and collects the matches, then
 * runs their handlers, those of --config before the others. The --config handler goes through
 * readConfig to Identity::apply, so file and control request share one set of identity checks. A
 * failure returns false with a message, and values stored before it stay in place.
 */
#include "boardemu/options.h"

#include "control.h"
#include "motion.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <vector>

namespace bemu {

namespace {

// The identity values by name: the control request, the configuration file and the status all
// read and write them through this one table.
struct IdentityField {
  const char* key;
  // Each row sets exactly one of the three member pointers. toJson and apply pick the type by
  // testing them, and toJson takes the text pointer without a test when the other two are null, so
  // a row with none set would dereference null.
  int Identity::*integer = nullptr;
  uint32_t Identity::*word = nullptr;
  std::string Identity::*text = nullptr;
  // For texts the limit is compared with std::string::size(), which counts bytes, so a UTF-8
  // character outside ASCII uses up more than one.
  int64_t hi = 0;  // integers: 0..hi; texts: at most hi characters
};

// These limits are what keeps the casts in Identity::apply from losing bits: a row's limit must
// fit the member it points to, int or uint32_t.
constexpr int64_t kByte = 255, kHalf = 65535, kWord = 0xFFFFFFFFll;

// Keys must be unique here, as apply searches to the end of the table and would take the last
// match. A new row is enough to make a member readable and writable through JSON.
const IdentityField kIdentityFields[] = {
    {"cpu_id", &Identity::cpuId, nullptr, nullptr, kByte},
    {"hardware_id", &Identity::hardwareId, nullptr, nullptr, kByte},
    {"serial", nullptr, &Identity::serial, nullptr, kWord},
    {"project_id", nullptr, nullptr, &Identity::projectId, 180},
    {"app_version", &Identity::appVersion, nullptr, nullptr, kHalf},
    {"app_release", &Identity::appRelease, nullptr, nullptr, kHalf},
    {"interface_level", &Identity::interfaceLevel, nullptr, nullptr, kHalf},
    {"options", nullptr, nullptr, &Identity::options, 180},
    {"part_number", nullptr, &Identity::partNumber, nullptr, kWord},
    {"customization", nullptr, &Identity::customization, nullptr, kWord},
    {"hardware_version", nullptr, nullptr, &Identity::hardwareVersion, 4},
    {"os_name", nullptr, nullptr, &Identity::osName, 9},
    {"os_version", &Identity::osVersion, nullptr, nullptr, kByte},
    {"os_major", &Identity::osMajor, nullptr, nullptr, kByte},
    {"os_minor", &Identity::osMinor, nullptr, nullptr, kByte},
    {"os_checksum", nullptr, &Identity::osChecksum, nullptr, kWord},
    {"pld_version", &Identity::pldVersion, nullptr, nullptr, kByte},
    {"pld_major", &Identity::pldMajor, nullptr, nullptr, kByte},
    {"customer_id", nullptr, &Identity::customerId, nullptr, kWord},
    {"feature1", nullptr, &Identity::feature1, nullptr, kWord},
    {"feature2", nullptr, &Identity::feature2, nullptr, kWord},
};

}  // namespace

// Writes one entry per table row, under the same keys and with the same kinds of value that apply
// takes, so the result can be edited and passed back to it.
json Identity::toJson() const {
  json j = json::object();
  for (const auto& f : kIdentityFields) {
    if (f.integer)
      j[f.key] = this->*f.integer;
    else if (f.word)
      j[f.key] = this->*f.word;
    else
      j[f.key] = this->*f.text;
  }
  return j;
}

// Merges the given keys into the identity and leaves fields without a key as they are. Keys are
// stored one by one while they are checked, so after a failure the keys handled before the bad one
// have already changed the identity. The error pointer may be null here.
bool Identity::apply(const json& j, std::string* error) {
  auto fail = [&](const std::string& e) {
    if (error) *error = e;
    return false;
  };
  if (!j.is_object()) return fail("identity must be an object");
  for (auto& [k, v] : j.items()) {
    // These two keys may stand beside the identity values in the same object; without this line
    // they would be refused as unknown.
    if (k == "cmd" || k == "now") continue;
    const IdentityField* f = nullptr;
    for (const auto& x : kIdentityFields)
      if (k == x.key) f = &x;
    if (!f) return fail("unknown identity key " + k);
    if (f->text) {
      if (!v.is_string()) return fail(k + " must be a text");
      if (v.get_ref<const std::string&>().size() > static_cast<size_t>(f->hi)) return fail(k + " too long");
      this->*f->text = v.get<std::string>();
      continue;
    }
    // The JSON library counts signed and unsigned numbers as integers but not floating-point ones,
    // so 4 passes and 4.0 is refused.
    if (!v.is_number_integer()) return fail(k + " must be an integer");
    // Unsigned values above the signed range are beyond every identity field.
    if (v.is_number_unsigned() && v.get<uint64_t>() > static_cast<uint64_t>(f->hi)) return fail(k + " out of range");
    // The conversion cannot wrap, because an unsigned value above the field's limit has been
    // refused already. The test for negative values below therefore concerns signed numbers such
    // as -1.
    int64_t x = v.get<int64_t>();
    if (x < 0 || x > f->hi) return fail(k + " out of range");
    if (f->integer)
      this->*f->integer = static_cast<int>(x);
    else
      this->*f->word = static_cast<uint32_t>(x);
  }
  return true;
}

namespace {

// Takes the text only if the whole of it is a number, and leaves out untouched on failure. Base 0
// lets the prefix choose the base: "0x55" gives 85, and a leading zero means octal, so "010" gives
// 8.
bool parseInt(const std::string& s, int64_t& out) {
  // strtoll would turn an empty text into 0 with no characters left over, which would pass the
  // test below.
  if (s.empty()) return false;
  char* end = nullptr;
  // strtoll sets errno on overflow but does not clear it on success, so a value left by an earlier
  // call would make a good number fail.
  errno = 0;
  long long v = std::strtoll(s.c_str(), &end, 0);  // decimal or 0x hexadecimal
  // A leftover character refuses "12x" and also text without digits, where end stays at the start.
  if (errno || *end) return false;
  out = v;
  return true;
}

// Applies one configuration file to the options. Keys missing from the file change nothing, and an
// empty object is accepted. The error pointer must not be null, as it is written without a test.
bool readConfig(const std::string& path, Options& o, std::string* error) {
  std::ifstream in(path);
  if (!in) {
    *error = "cannot read config file " + path;
    return false;
  }
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  json j;
  // Option handlers report failure through their result, so JSON and request errors are turned
  // into a message here instead of leaving as exceptions.
  try {
    j = json::parse(text);
    checkRequestShape(j, path);
  } catch (const json::exception& e) {
    *error = path + ": " + e.what();
    return false;
  } catch (const ControlError& e) {
    *error = e.what();
    return false;
  }
  if (!j.is_object()) {
    *error = path + ": a JSON object is expected";
    return false;
  }
  for (auto& [k, v] : j.items()) {
    if (k == "identity") {
      // The identity is merged key by key, and apply's message gets the file path in front, as in
      // "board.json: unknown identity key foo".
      if (!o.identity.apply(v, error)) {
        *error = path + ": " + *error;
        return false;
      }
    } else if (k == "machine") {
      if (!v.is_object()) {
        *error = path + ": machine must be an object";
        return false;
      }
      // Only the outer type is checked here. Unlike the identity, the value replaces an earlier
      // one as a whole, so a second configuration file with this key discards the first one's
      // entry.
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

// One command-line option: its name, the form of its value for the help, what it does, and the
// handler that takes the value (empty for a switch).
struct OptionDef {
  const char* name;
  const char* value;  // nullptr: a switch without value
  const char* help;
  // Returns false after writing a message to error, which must not be null.
  std::function<bool(Options&, const std::string& value, std::string* error)> take;
};

// An integer option within [lo, hi] stored through a setter.
template <class F>
OptionDef integerOption(const char* name, const char* value, const char* help, int64_t lo, int64_t hi, F set) {
  // The handler keeps the bare pointer to the name, so the name must outlive the table; a string
  // literal does. The setters cast to narrower types without a check of their own and rely on lo
  // and hi for that.
  return {name, value, help, [name, lo, hi, set](Options& o, const std::string& v, std::string* error) {
            int64_t n = 0;
            if (!parseInt(v, n) || n < lo || n > hi) {
              *error = std::string("bad value for ") + name + ": " + v;
              return false;
            }
            set(o, n);
            return true;
          }};
}

// Any text is accepted, including the empty one that "--bind=" gives.
OptionDef textOption(const char* name, const char* value, const char* help, std::string Options::*field) {
  return {name, value, help, [field](Options& o, const std::string& v, std::string*) {
            o.*field = v;
            return true;
          }};
}

// The value form serves both as help text and as the list to check against, so adding a choice
// there also makes it acceptable; the setter has to know it too.
OptionDef choiceOption(const char* name, const char* value, const char* help,
                       std::function<void(Options&, const std::string&)> set) {
  return {name, value, help, [name, value, set](Options& o, const std::string& v, std::string* error) {
            // The value form lists the choices: "a|b|c".
            std::string choices = value;
            // Compares whole pieces between the bars. For "refuse|replace" the first piece is
            // characters 0 to 5 with the bar at 6, then at becomes 7 and the rest, "replace", is
            // the last piece. A shortened "ref" matches neither.
            for (size_t at = 0;;) {
              size_t bar = choices.find('|', at);
              if (choices.substr(at, bar == std::string::npos ? std::string::npos : bar - at) == v) {
                set(o, v);
                return true;
              }
              if (bar == std::string::npos) break;
              at = bar + 1;
            }
            // For "prog|user" the message ends in "prog,user".
            std::string shown = choices;
            for (char& c : shown)
              if (c == '|') c = ',';
            *error = std::string(name) + " is one of " + shown;
            return false;
          }};
}

OptionDef switchOption(const char* name, const char* help, std::function<void(Options&)> set) {
  return {name, nullptr, help, [set](Options& o, const std::string&, std::string*) {
            set(o);
            return true;
          }};
}

// A port number, or "off" to disable the listener.
OptionDef portOption(const char* name, const char* help, int Options::*port, bool Options::*off) {
  // "off" sets only the flag and leaves the port number as it was, so a user of the number has to
  // look at the flag first.
  return {name, "N|off", help, [name, port, off](Options& o, const std::string& v, std::string* error) {
            int64_t n = 0;
            if (v == "off") {
              o.*off = true;
            } else if (parseInt(v, n) && n >= 0 && n <= 65535) {
              // The last of several values holds: a port after "off" opens the listener again.
              o.*port = static_cast<int>(n);
              o.*off = false;
            } else {
              *error = std::string("bad value for ") + name + ": " + v;
              return false;
            }
            return true;
          }};
}

// Built on first use and not changed afterwards, so pointers to its entries stay valid; findOption
// and parseOptions depend on that. The row order is the order of the help. The defaults in
// brackets are plain text that nothing here applies, so they have to be kept in step with Options
// by hand.
const std::vector<OptionDef>& optionTable() {
  static const std::vector<OptionDef> table = {
      switchOption("--help", "this text", [](Options&) {}),
      textOption("--bind", "ADDR", "TCP listen address (127.0.0.1)", &Options::bind),
      integerOption("--port", "N", "TCP port (5001); 0 = ephemeral", 0, 65535,
                    [](Options& o, int64_t n) { o.port = static_cast<int>(n); }),
      portOption("--control-port", "control channel port (port + 100)", &Options::controlPort, &Options::controlOff),
      portOption("--udp-port", "UDP configuration port (1460)", &Options::udpPort, &Options::udpOff),
      textOption("--udp-bind", "ADDR", "UDP listen address (0.0.0.0)", &Options::udpBind),
      integerOption("--udp-boards", "N", "boards that answer discovery, serial numbers from --serial on (1)", 1, 64,
                    [](Options& o, int64_t n) { o.udpBoards = static_cast<int>(n); }),
      {"--config", "FILE", "JSON file: identity, machine, faults (read first; the command line overrides it)",
       [](Options& o, const std::string& v, std::string* error) {
         // The name is stored before the file is read and so remains set when reading fails.
         o.configFile = v;
         return readConfig(v, o, error);
       }},
      textOption("--state-dir", "DIR", "keep settings and firmware identity across restarts", &Options::stateDir),
      textOption("--settings", "FILE", "initial board settings from a settings.xml file", &Options::settingsFile),
      integerOption("--interface-level", "N", "application interface level (14)", 0, 65535,
                    [](Options& o, int64_t n) { o.identity.interfaceLevel = static_cast<int>(n); }),
      integerOption("--cpu-id", "N", "board type (0x55)", 0, 255,
                    [](Options& o, int64_t n) { o.identity.cpuId = static_cast<int>(n); }),
      integerOption("--hardware-id", "N", "hardware id (0x21)", 0, 255,
                    [](Options& o, int64_t n) { o.identity.hardwareId = static_cast<int>(n); }),
      integerOption("--serial", "N", "serial number (300)", 0, 0xFFFFFFFFll,
                    [](Options& o, int64_t n) { o.identity.serial = static_cast<uint32_t>(n); }),
      {"--project-id", "TEXT", "application title (VelmoraCNC-1)",
       [](Options& o, const std::string& v, std::string*) {
         o.identity.projectId = v;
         return true;
       }},
      integerOption("--app-version", "N", "application version (4)", 0, 65535,
                    [](Options& o, int64_t n) { o.identity.appVersion = static_cast<int>(n); }),
      integerOption("--app-release", "N", "application release (12)", 0, 65535,
                    [](Options& o, int64_t n) { o.identity.appRelease = static_cast<int>(n); }),
      {"--options", "TEXT", "application options (R)",
       [](Options& o, const std::string& v, std::string*) {
         o.identity.options = v;
         return true;
       }},
      integerOption("--mode", "N", "run mode at start (3)", 0, 255,
                    [](Options& o, int64_t n) { o.mode = static_cast<int>(n); }),
      choiceOption("--port-kind", "prog|user", "answer to YR (prog)",
                   [](Options& o, const std::string& v) { o.portUser = v == "user"; }),
      switchOption("--homed", "start with all enabled axes homed", [](Options& o) { o.homed = true; }),
      {"--motion", "simple|kernel", "motion backend (kernel when the motion library is built, else simple)",
       [](Options& o, const std::string& v, std::string* error) {
         // Asking for the kernel backend in a build without it is an error at start, not a silent
         // change to the simple one.
         if (v == "kernel" && !kernelBackendAvailable()) {
           *error = "--motion=kernel: the interpolator backend is not part of this build";
           return false;
         }
         if (v != "simple" && v != "kernel") {
           *error = "--motion is simple or kernel";
           return false;
         }
         o.motion = v;
         return true;
       }},
      integerOption("--sample-ms", "N", "sample time (4)", 1, 1000,
                    [](Options& o, int64_t n) { o.sampleMs = static_cast<int>(n); }),
      {"--time-scale", "F|step", "machine time speed (1.0), or step: only on control requests",
       [](Options& o, const std::string& v, std::string* error) {
         if (v == "step") {
           o.timeStep = true;
           return true;
         }
         char* end = nullptr;
         double f = std::strtod(v.c_str(), &end);
         // Written as !(f > 0.0) so that "nan", which strtod accepts, is refused too: a NaN fails
         // every comparison and would slip through f <= 0.0. The upper limit catches "inf".
         if (v.empty() || *end || !(f > 0.0) || f > 10000.0) {
           *error = "bad value for --time-scale: " + v;
           return false;
         }
         o.timeScale = f;
         return true;
       }},
      integerOption("--buffer-blocks", "N", "transfer prefetch (64)", 1, 100000,
                    [](Options& o, int64_t n) { o.bufferBlocks = static_cast<int>(n); }),
      switchOption("--strict", "refuse malformed requests (default)", [](Options& o) { o.strict = true; }),
      switchOption("--lenient", "answer malformed requests as well as possible", [](Options& o) { o.strict = false; }),
      textOption("--log", "FILE", "record as JSON lines", &Options::logFile),
      integerOption("--seed", "N", "seed of random values (1)", 0, INT64_MAX,
                    [](Options& o, int64_t n) { o.seed = static_cast<uint64_t>(n); }),
      switchOption("--verbose", "trace every frame on standard error", [](Options& o) { o.verbose = true; }),
      choiceOption("--on-second-client", "refuse|replace", "a second board-port client (refuse)",
                   [](Options& o, const std::string& v) { o.replaceSecondClient = v == "replace"; }),
      integerOption("--reboot-ms", "N", "time offline after a reboot (2000)", 0, 600000,
                    [](Options& o, int64_t n) { o.rebootMs = static_cast<int>(n); }),
      integerOption("--watchdog-ms", "N", "keep-alive watchdog, 0 = off (3000)", 0, 600000,
                    [](Options& o, int64_t n) { o.watchdogMs = static_cast<int>(n); }),
      integerOption("--tool-change-ms", "N", "machine time of a tool change (1000)", 0, 600000,
                    [](Options& o, int64_t n) { o.toolChangeMs = static_cast<int>(n); }),
      integerOption("--scan-buffer-points", "N", "points the board buffers while a scan block waits (1400)", 1, 100000,
                    [](Options& o, int64_t n) { o.scanBufferPoints = static_cast<int>(n); }),
  };
  return table;
}

// Matches the full name only, so abbreviations are unknown options and give nullptr.
const OptionDef* findOption(const std::string& name) {
  for (const auto& d : optionTable())
    if (name == d.name) return &d;
  return nullptr;
}

}  // namespace

std::string usageText() {
  std::string text = "usage: boardemu [options]\n";
  for (const auto& d : optionTable()) {
    std::string left = std::string("  ") + d.name + (d.value ? std::string("=") + d.value : std::string());
    // Pads the left column so that the help texts line up: "  --port=N" grows from 10 characters
    // to 27. The size test matters because resize would cut longer entries, such as the 35
    // characters of --on-second-client with its choices; those push their help text to the right.
    if (left.size() < 27) left.resize(27, ' ');
    text += left + " " + d.help + "\n";
  }
  return text;
}

// Works in two stages. Names and missing values are checked for the arguments first, with nothing
// stored, so an unknown option leaves o unchanged; only then do the handlers run. With "--serial=5
// --config=a.json" the serial number ends up as 5 even if the file sets another. help may be null,
// error may not.
bool parseOptions(int argc, const char* const* argv, Options& o, std::string* error, bool* help) {
  if (help) *help = false;
  struct Given {
    const OptionDef* def;
    std::string value;
  };
  std::vector<Given> given;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    std::string key = a, val;
    bool hasVal = false;
    // Splits at the first equals sign, so the value may contain more of them: "--project-id=a=b"
    // gives "a=b".
    if (auto eq = a.find('='); eq != std::string::npos) {
      key = a.substr(0, eq);
      val = a.substr(eq + 1);
      hasVal = true;
    }
    if (key == "-h") key = "--help";
    const OptionDef* def = findOption(key);
    if (!def) {
      *error = "unknown option " + a;
      return false;
    }
    // A value has to be attached with an equals sign; in "--port 5001" the option already fails
    // here.
    if (def->value && !hasVal) {
      *error = key + " needs a value (" + key + "=...)";
      return false;
    }
    // Ends at once with success and nothing stored. Arguments after it are not looked at, while a
    // bad one before it has already failed.
    if (key == "--help") {
      if (help) *help = true;
      return true;
    }
    given.push_back({def, val});
  }
  // The configuration file is read first so that the command line overrides it.
  for (const auto& g : given)
    if (std::string(g.def->name) == "--config" && !g.def->take(o, g.value, error)) return false;
  // Runs in the order given, so of --strict and --lenient the later one holds.
  for (const auto& g : given)
    if (std::string(g.def->name) != "--config" && !g.def->take(o, g.value, error)) return false;
  return true;
}

}  // namespace bemu
