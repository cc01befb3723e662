/*
 * Builds request pieces as bytes; escaping line ends matters because each request is sent as one
 * line.
 */
#include "vxAPIRequestText.h"

#include <cstdio>

QByteArray QuoteJSONString(const QString& Text) {
  const QByteArray utf8 = Text.toUtf8();
  QByteArray out;
  out.reserve(utf8.size() + 2);
  out += '"';
  // Going byte by byte is sound: all bytes of a multi-byte UTF-8 character are 0x80 or above and
  // match no case.
  for (const char c : utf8) {
    switch (c) {
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      case '"': out += "\\\""; break;
      case '/': out += "\\/"; break;
      case '\\': out += "\\\\"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char escape[8];
          std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(c));
          out += escape;
        } else {
          out += c;
        }
    }
  }
  out += '"';
  return out;
}

// Fifteen digits hide binary rounding noise: 0.1 + 0.2 is written as 0.3.
QByteArray FormatPositionNumber(double Value) {
  // Qt's general format ignores the process locale, so "." holds under any LANG; -0 is written as 0.
  return QByteArray::number(Value == 0 ? 0.0 : Value, 'g', 15);
}
