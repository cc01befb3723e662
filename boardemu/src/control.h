// The control channel's one validation layer and its command table. Every request passes the
// shape check (depth, sizes) when it is parsed, and every handler reads its fields only through
// ControlArgs, which checks type and range and throws ControlError with a text for the reply
// {"ok":false,"error":...}; so no number from a request reaches the board unchecked.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace bemu {

using json = nlohmann::json;

// A request the board refuses, with the reason for the reply.
class ControlError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Limits of the shape check: nesting, elements of one array or object, length of a text.
struct RequestLimits {
  static constexpr int kMaxDepth = 8;
  static constexpr size_t kMaxElements = 10000;
  static constexpr size_t kMaxText = 4096;
};

// Parses one request line; throws ControlError for text that is no JSON object or breaks the
// limits (a deep nesting is refused while it is read, before it is built).
json parseControlLine(std::string_view line);
// The same checks on a value that did not come through parseControlLine (configuration file).
void checkRequestShape(const json& value, const std::string& where);

inline json controlOk(json extra = json::object()) {
  extra["ok"] = true;
  return extra;
}
inline json controlError(const std::string& text) { return json{{"ok", false}, {"error", text}}; }

// Typed, range-checked access to the fields of one request (or of one nested object).
class ControlArgs {
 public:
  explicit ControlArgs(const json& object, std::string where = {});

  bool has(const char* key) const;
  const json& raw() const { return j_; }
  std::string text(const char* key, std::optional<std::string> fallback = {}) const;
  // An integer (a JSON number without fraction) within [lo, hi].
  int64_t integer(const char* key, int64_t lo, int64_t hi, std::optional<int64_t> fallback = {}) const;
  int integer32(const char* key, int lo, int hi, std::optional<int> fallback = {}) const {
    return static_cast<int>(integer(key, lo, hi, fallback));
  }
  double number(const char* key, double lo, double hi, std::optional<double> fallback = {}) const;
  bool flag(const char* key, std::optional<bool> fallback = {}) const;
  // A list of numbers (booleans count as 0 and 1) of 1..maxCount elements within [lo, hi].
  std::vector<double> numbers(const char* key, double lo, double hi, size_t maxCount) const;
  std::vector<int64_t> integers(const char* key, int64_t lo, int64_t hi, size_t maxCount) const;
  // A nested object.
  ControlArgs object(const char* key) const;
  // Refuses keys that the handler does not know.
  void only(std::initializer_list<const char*> keys) const;

  // The same checks on a value that is not a field (an element of a list).
  static int64_t toInteger(const json& v, int64_t lo, int64_t hi, const std::string& name);
  static double toNumber(const json& v, double lo, double hi, const std::string& name);

 private:
  const json& field(const char* key) const;
  const json& list(const char* key, size_t maxCount, const char* what) const;
  std::string name(const char* key) const;
  const json& j_;
  std::string where_;
};

// One request of the control channel: its name, its handler and one line of help.
struct ControlCommand {
  const char* name;
  std::function<json(const ControlArgs& args, int64_t nowMs)> run;
  const char* help;
};

// Runs a request through the table. A handler may answer null to reply later (wait).
json dispatchControl(const std::vector<ControlCommand>& table, const json& request, int64_t nowMs);
// The help text of a table, one line per request.
json controlHelp(const std::vector<ControlCommand>& table);

}  // namespace bemu
