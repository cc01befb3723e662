// How the "get" handlers put their replies together: members are added in wire order (member order and names are
// part of the wire format), values arrive already written by the reply-value functions of the engine, and texts are
// quoted after the engine's escape, so that every reply is one valid JSON line.
#pragma once

#include "vxAPIRequestsManager.h"
#include "vxAxisLetters.h"

#include <QLatin1StringView>
#include <QString>
#include <QStringList>

#include <cstdint>

// The six axes of every per-axis reply, axis number = index + 1: X, Y, Z (linear), A, B, C (rotary).
constexpr int kAPIAxisCount = kPositionAxisCount;
// The member name of axis Index (0 = X): its letter in lower case.
inline const char* APIAxisName(int Index) { return AxisLetterName(Index, true); }

// A whole number as JSON writes it.
inline QString APIInt(int64_t Value) { return QString::number(Value); }

// A text between quotes, escaped as the engine escapes (its Unicode escape mode included).
inline QString APIQuoted(const TAPIRequestsManager& Engine, const QString& Text) {
  return QLatin1Char('"') + Engine.EscapeJSONText(Text) + QLatin1Char('"');
}

// The board's values are whole numbers of a narrower type: truncated to 16 or 8 bits and sign-extended, as the
// board means them.
inline int32_t APISigned16(int32_t Value) { return static_cast<int16_t>(static_cast<uint16_t>(Value)); }
inline int32_t APISigned8(int32_t Value) { return static_cast<int8_t>(static_cast<uint8_t>(Value)); }

// "name":value pairs joined into one object, in the order they are added.
class TAPIJSONObject {
 public:
  TAPIJSONObject& Add(QLatin1StringView Name, const QString& Value) {
    FParts << QLatin1Char('"') + Name + QLatin1String("\":") + Value;
    return *this;
  }
  TAPIJSONObject& Add(const char* Name, const QString& Value) { return Add(QLatin1StringView(Name), Value); }
  TAPIJSONObject& Add(const QString& Name, const QString& Value) {
    FParts << QLatin1Char('"') + Name + QLatin1String("\":") + Value;
    return *this;
  }
  QString Text() const { return QLatin1Char('{') + FParts.join(QLatin1Char(',')) + QLatin1Char('}'); }

 private:
  QStringList FParts;
};

// Values joined into one array, in the order they are added ("[]" when none).
class TAPIJSONArray {
 public:
  TAPIJSONArray& Add(const QString& Value) {
    FParts << Value;
    return *this;
  }
  QString Text() const { return QLatin1Char('[') + FParts.join(QLatin1Char(',')) + QLatin1Char(']'); }

 private:
  QStringList FParts;
};

// The whole answer line of a "get" request that delivers data: {"res":<Value>}.
inline void APIAnswerData(TAPIRequestsManager& Engine, const QString& Value) {
  Engine.SetProcResult(QLatin1String("{\"res\":") + Value + QLatin1Char('}'));
}
