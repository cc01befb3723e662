// One parsed request of the remote API as its handler sees it: typed reads of its members.
//
// A request is one JSON object; its "cmd", "get" or "set" member names the request and the other members are its
// arguments. A member is read through its path of member names: {"axes.mask"} is the top-level member of that name
// (dots are part of names), {"data", "x"} is member "x" of the object in member "data". A member counts as given only
// when it exists and its value reads as the type asked for:
//   integer    a JSON integer within the type's range (a real number, a text or a larger integer is absent, never
//              truncated or wrapped)
//   number     any JSON number
//   text       a JSON string
//   Boolean    true or false
//   array      a JSON array (its elements through Member)
#pragma once

#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <initializer_list>
#include <string_view>

using TAPIMemberPath = std::initializer_list<std::string_view>;

class TAPIRequest {
 public:
  // The parsed request (a JSON object), which must outlive this.
  explicit TAPIRequest(const nlohmann::json& Object) : FObject(Object) {}

  const nlohmann::json& Object() const { return FObject; }

  // The member's value, or nullptr when a member of the path is missing (or a step is not an object).
  const nlohmann::json* Member(TAPIMemberPath Path) const;

  bool GetInt32(TAPIMemberPath Path, int32_t& Value) const;
  bool GetInt64(TAPIMemberPath Path, int64_t& Value) const;
  bool GetDouble(TAPIMemberPath Path, double& Value) const;
  bool GetText(TAPIMemberPath Path, QString& Value) const;
  bool GetBoolean(TAPIMemberPath Path, bool& Value) const;
  // True when the member is an array; Count is its number of elements.
  bool GetArray(TAPIMemberPath Path, size_t& Count) const;

  // The same reads of a value taken from Member (an array element, for example).
  static bool ReadInt64(const nlohmann::json& Value, int64_t& Result);
  static bool ReadDouble(const nlohmann::json& Value, double& Result);
  static bool ReadText(const nlohmann::json& Value, QString& Result);

 private:
  const nlohmann::json& FObject;
};
