// Fault switches armed through the control channel or the configuration file.
#pragma once

#include <nlohmann/json.hpp>

#include <set>
#include <string>
#include <vector>

namespace bemu {

using json = nlohmann::json;
class ControlArgs;

// What a request touches, for matching faults.
struct RequestContext {
  RequestContext() = default;
  explicit RequestContext(std::string cmd, std::string sym = {}) : command(std::move(cmd)), symbol(std::move(sym)) {}
  std::string command;  // "TC", "IS", ..., "R", "W", "MF", "FILE", "CONT"
  std::string symbol;   // R and W
  int first = 0, count = 0;
  int packet = 0;  // FILE: packet number from 1
};

struct Fault {
  std::string name;
  json params = json::object();
  std::set<std::string> commands;
  std::string symbol;
  int first = 0, count = 0;  // index range [first, first + count - 1]; 0 = any
  int remaining = -1;        // occurrences left; -1 until cleared
  int skip = 0;              // matching requests to let pass first ("at": k-th)
  int every = 0;             // fire on every n-th matching request
  int64_t notBefore = 0;     // armed after a delay (monotonic ms)
  int seen = 0, fired = 0;

  int intParam(const char* key, int dflt) const;
  std::string strParam(const char* key, const std::string& dflt) const;
  bool boolParam(const char* key, bool dflt) const;
  json toJson() const;
};

class Faults {
 public:
  // Known fault names; arm() refuses others.
  static const std::set<std::string>& known();

  // Arms a fault from its control request; refuses unknown names and parameters out of range.
  bool arm(const json& request, int64_t nowMs, std::string* error);
  void arm(const ControlArgs& request, int64_t nowMs);  // throws ControlError
  void clear(const std::string& name = {});
  json list() const;

  // An armed fault of this name that matches the request; counts one occurrence when it fires.
  const Fault* take(const std::string& name, const RequestContext& ctx, int64_t nowMs);
  // An armed state fault (matching nothing in particular); does not count an occurrence.
  const Fault* active(const std::string& name, int64_t nowMs) const;
  bool any() const { return !faults_.empty(); }
  uint64_t generation() const { return generation_; }

 private:
  std::vector<Fault> faults_;
  uint64_t generation_ = 0;
};

}  // namespace bemu
