/*
 * Reads typed values out of a parsed JSON request without throwing on a missing or wrongly typed
 * member. Each Get method lets Member walk the path, then checks the JSON type before it converts.
 * On failure it returns false and leaves the caller's variable untouched, so a default set
 * beforehand survives.
 */
#include "vxAPIRequest.h"

#include <nlohmann/json.hpp>

#include <limits>

const nlohmann::json* TAPIRequest::Member(TAPIMemberPath Path) const {
  // An empty path returns the request object itself. A member holding JSON null yields a valid
  // pointer, and the typed reads then refuse it.
  const nlohmann::json* node = &FObject;
  for (std::string_view name : Path) {
    if (!node->is_object()) return nullptr;
    const auto it = node->find(name);
    if (it == node->end()) return nullptr;
    node = &*it;
  }
  return node;
}

// The library stores non-negative parsed integers as unsigned, and is_number_integer is true for
// these too. They must therefore be tested first: 9223372036854775808 would otherwise wrap to a
// negative number.
bool TAPIRequest::ReadInt64(const nlohmann::json& Value, int64_t& Result) {
  if (Value.is_number_unsigned()) {
    const auto v = Value.get<uint64_t>();
    if (v > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return false;
    Result = static_cast<int64_t>(v);
    return true;
  }
  if (!Value.is_number_integer()) return false;
  Result = Value.get<int64_t>();
  return true;
}

bool TAPIRequest::ReadDouble(const nlohmann::json& Value, double& Result) {
  // Integers are accepted as well; beyond 2^53 they may lose their last digits in the conversion.
  if (!Value.is_number()) return false;
  Result = Value.get<double>();
  return true;
}

bool TAPIRequest::ReadText(const nlohmann::json& Value, QString& Result) {
  if (!Value.is_string()) return false;
  // get_ref gives the stored string without copying it, but throws on another type, so the test
  // above has to come first.
  const auto& s = Value.get_ref<const std::string&>();
  Result = QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
  return true;
}

bool TAPIRequest::GetInt64(TAPIMemberPath Path, int64_t& Value) const {
  const nlohmann::json* v = Member(Path);
  return v && ReadInt64(*v, Value);
}

bool TAPIRequest::GetInt32(TAPIMemberPath Path, int32_t& Value) const {
  int64_t v = 0;
  // Reading through 64 bits lets the range be tested before narrowing: 3000000000 is read without
  // loss, then refused.
  if (!GetInt64(Path, v) || v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
    return false;
  Value = static_cast<int32_t>(v);
  return true;
}

bool TAPIRequest::GetDouble(TAPIMemberPath Path, double& Value) const {
  const nlohmann::json* v = Member(Path);
  return v && ReadDouble(*v, Value);
}

bool TAPIRequest::GetText(TAPIMemberPath Path, QString& Value) const {
  const nlohmann::json* v = Member(Path);
  return v && ReadText(*v, Value);
}

bool TAPIRequest::GetBoolean(TAPIMemberPath Path, bool& Value) const {
  const nlohmann::json* v = Member(Path);
  // Only a JSON true or false passes; 1 and "true" are refused.
  if (!v || !v->is_boolean()) return false;
  Value = v->get<bool>();
  return true;
}

bool TAPIRequest::GetArray(TAPIMemberPath Path, size_t& Count) const {
  const nlohmann::json* v = Member(Path);
  if (!v || !v->is_array()) return false;
  Count = v->size();
  return true;
}
