/*
 * Turns one line of request text into a checked JSON object and runs the matching command from a
 * table. parseControlLine enforces depth and sizes while it parses; dispatchControl then wraps the
 * object in ControlArgs, finds the handler by name and passes it those arguments. The accessors
 * test presence first and then the value, and build their error texts from the path of the field.
 * Refusals travel as ControlError exceptions, so the caller has to catch them to form a reply.
 */
#include "control.h"

#include <cmath>

namespace bemu {

namespace {

std::string describe(const json& v) {
  switch (v.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return "a boolean";
    case json::value_t::string: return "a text";
    case json::value_t::array: return "a list";
    case json::value_t::object: return "an object";
    default: return "a number";
  }
}

// Walks the finished value recursively; the root is depth 0. A number inside eight nested lists
// sits at depth 8 and passes, inside nine it sits at depth 9 and is refused.
void checkShape(const json& v, int depth, const std::string& where) {
  if (depth > RequestLimits::kMaxDepth) throw ControlError(where + ": nested deeper than 8 levels");
  if (v.is_string() && v.get_ref<const std::string&>().size() > RequestLimits::kMaxText)
    throw ControlError(where + ": a text longer than 4096 characters");
  if (v.is_array() || v.is_object()) {
    if (v.size() > RequestLimits::kMaxElements) throw ControlError(where + ": more than 10000 elements");
    for (const auto& e : v) checkShape(e, depth + 1, where);
  }
}

}  // namespace

json parseControlLine(std::string_view line) {
  // The depth is checked while the parser reads, so a request nested thousands deep is refused
  // before it becomes a value that would be copied or walked recursively.
  json::parser_callback_t limits = [](int depth, json::parse_event_t event, json& parsed) {
    // ControlError is no json::exception, so a throw from this callback passes the catch below
    // unchanged and keeps its own text.
    if (depth > RequestLimits::kMaxDepth) throw ControlError("request nested deeper than 8 levels");
    // The size is known only at the end event, when parsed holds the finished list or object.
    if ((event == json::parse_event_t::array_end || event == json::parse_event_t::object_end) &&
        parsed.size() > RequestLimits::kMaxElements)
      throw ControlError("request with more than 10000 elements in a list or object");
    if (event == json::parse_event_t::value && parsed.is_string() &&
        parsed.get_ref<const std::string&>().size() > RequestLimits::kMaxText)
      throw ControlError("request with a text longer than 4096 characters");
    // True keeps the element; false would silently drop it from the result.
    return true;
  };
  json req;
  try {
    req = json::parse(line.begin(), line.end(), limits);
  } catch (const json::exception& e) {
    throw ControlError(std::string("bad request: ") + e.what());
  }
  // contains() has to come before req["cmd"], because operator[] on a non-const object inserts a
  // null for a missing key.
  if (!req.is_object() || !req.contains("cmd") || !req["cmd"].is_string())
    throw ControlError("a JSON object with \"cmd\" is expected");
  return req;
}

void checkRequestShape(const json& value, const std::string& where) { checkShape(value, 0, where); }

// Keeps a reference, not a copy: the JSON object must outlive this ControlArgs and those that
// object() derives from it.
ControlArgs::ControlArgs(const json& object, std::string where) : j_(object), where_(std::move(where)) {
  if (!j_.is_object()) throw ControlError((where_.empty() ? std::string("request") : where_) + " must be an object");
}

// With where_ "axis" and key "speed" the error text names "axis.speed"; at the top level it is the
// bare key.
std::string ControlArgs::name(const char* key) const { return where_.empty() ? key : where_ + "." + key; }

// An explicit null counts as missing, so it takes the fallback where there is one.
bool ControlArgs::has(const char* key) const { return j_.contains(key) && !j_.at(key).is_null(); }

// at() throws the JSON library's own exception for a missing key, not ControlError, so callers ask
// has() first.
const json& ControlArgs::field(const char* key) const { return j_.at(key); }

int64_t ControlArgs::toInteger(const json& v, int64_t lo, int64_t hi, const std::string& name) {
  const std::string range = " (" + std::to_string(lo) + ".." + std::to_string(hi) + ")";
  if (v.is_boolean()) return v.get<bool>() ? 1 : 0;
  if (v.is_number_integer()) {
    // Unsigned values above the signed range are out of every range the board accepts.
    if (v.is_number_unsigned() && v.get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
      throw ControlError(name + " out of range" + range);
    int64_t x = v.get<int64_t>();
    if (x < lo || x > hi) throw ControlError(name + " out of range" + range);
    return x;
  }
  if (v.is_number_float()) {
    double d = v.get<double>();
    // 3.0 is accepted as 3 and 3.5 is refused. Infinity needs the isfinite test, since it equals
    // its own trunc().
    if (!std::isfinite(d) || d != std::trunc(d)) throw ControlError(name + " must be an integer");
    // The range check comes before the conversion: a double beyond int64 must never be converted.
    if (d < static_cast<double>(lo) || d > static_cast<double>(hi)) throw ControlError(name + " out of range" + range);
    return static_cast<int64_t>(d);
  }
  throw ControlError(name + " must be an integer, not " + describe(v));
}

double ControlArgs::toNumber(const json& v, double lo, double hi, const std::string& name) {
  if (v.is_boolean()) return v.get<bool>() ? 1.0 : 0.0;
  if (!v.is_number()) throw ControlError(name + " must be a number, not " + describe(v));
  double d = v.get<double>();
  if (!std::isfinite(d) || d < lo || d > hi) throw ControlError(name + " out of range");
  return d;
}

std::string ControlArgs::text(const char* key, std::optional<std::string> fallback) const {
  if (!has(key)) {
    if (fallback) return *fallback;
    throw ControlError(name(key) + " is missing");
  }
  const json& v = field(key);
  if (!v.is_string()) throw ControlError(name(key) + " must be a text, not " + describe(v));
  return v.get<std::string>();
}

int64_t ControlArgs::integer(const char* key, int64_t lo, int64_t hi, std::optional<int64_t> fallback) const {
  if (!has(key)) {
    if (fallback) return *fallback;
    throw ControlError(name(key) + " is missing");
  }
  return toInteger(field(key), lo, hi, name(key));
}

double ControlArgs::number(const char* key, double lo, double hi, std::optional<double> fallback) const {
  if (!has(key)) {
    if (fallback) return *fallback;
    throw ControlError(name(key) + " is missing");
  }
  return toNumber(field(key), lo, hi, name(key));
}

// Stricter than the number readers: 0 and 1 do not pass for false and true.
bool ControlArgs::flag(const char* key, std::optional<bool> fallback) const {
  if (!has(key)) {
    if (fallback) return *fallback;
    throw ControlError(name(key) + " is missing");
  }
  const json& v = field(key);
  if (!v.is_boolean()) throw ControlError(name(key) + " must be true or false, not " + describe(v));
  return v.get<bool>();
}

// An empty list is refused too, so numbers() and integers() return at least one element. The
// reference points into the request.
const json& ControlArgs::list(const char* key, size_t maxCount, const char* what) const {
  if (!has(key)) throw ControlError(name(key) + " is missing");
  const json& v = field(key);
  if (!v.is_array() || v.empty()) throw ControlError(name(key) + " must be a list of " + what);
  if (v.size() > maxCount) throw ControlError(name(key) + " holds more than " + std::to_string(maxCount) + " values");
  return v;
}

std::vector<double> ControlArgs::numbers(const char* key, double lo, double hi, size_t maxCount) const {
  std::vector<double> out;
  for (const auto& e : list(key, maxCount, "numbers")) out.push_back(toNumber(e, lo, hi, name(key)));
  return out;
}

std::vector<int64_t> ControlArgs::integers(const char* key, int64_t lo, int64_t hi, size_t maxCount) const {
  std::vector<int64_t> out;
  for (const auto& e : list(key, maxCount, "integers")) out.push_back(toInteger(e, lo, hi, name(key)));
  return out;
}

ControlArgs ControlArgs::object(const char* key) const {
  if (!has(key)) throw ControlError(name(key) + " is missing");
  return ControlArgs(field(key), name(key));
}

// "cmd" is accepted without being listed, because dispatchControl has read it already and handlers
// need not name it.
void ControlArgs::only(std::initializer_list<const char*> keys) const {
  for (auto& [k, v] : j_.items()) {
    bool known = k == "cmd";
    for (const char* want : keys) known = known || k == want;
    if (!known) throw ControlError("unknown field " + name(k.c_str()));
  }
}

// Names are compared exactly and in table order, so the first of two equal entries wins.
json dispatchControl(const std::vector<ControlCommand>& table, const json& request, int64_t nowMs) {
  ControlArgs args(request);
  const std::string cmd = args.text("cmd");
  for (const auto& c : table)
    if (cmd == c.name) return c.run(args, nowMs);
  throw ControlError("unknown command " + cmd);
}

json controlHelp(const std::vector<ControlCommand>& table) {
  json lines = json::array();
  for (const auto& c : table) lines.push_back(std::string(c.name) + ": " + c.help);
  return lines;
}

}  // namespace bemu
