// One parsed request of the remote API as its handler sees it: the request text and typed reads of its members.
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
  // The request text and its parsed document (a JSON object); the document must outlive the request.
  TAPIRequest(const QString& Text, const nlohmann::json& Object) : FText(Text), FObject(Object) {}

  const QString& Text() const { return FText; }
  const nlohmann::json& Object() const { return FObject; }

  // The member's value, or nullptr when a member of the path is missing (or a step is not an object).
  const nlohmann::json* Member(TAPIMemberPath Path) const;

  bool GetInt32(TAPIMemberPath Path, int32_t& Value) const;
  bool GetUInt32(TAPIMemberPath Path, uint32_t& Value) const;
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
  const QString& FText;
  const nlohmann::json& FObject;
};
