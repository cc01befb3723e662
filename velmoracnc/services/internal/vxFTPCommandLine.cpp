/*
 * Turns received control-channel bytes into verb and argument pairs in two steps. The reader
 * gathers bytes in its buffer and Next hands out one line or one report per call, so a caller
 * repeats it until None. A line then goes to ParseFTPCommandLine, which keeps no state between
 * calls.
 */
#include "vxFTPCommandLine.h"

#include <QStringDecoder>

namespace {

constexpr char TelnetIAC = '\xff';
constexpr unsigned char TelnetWill = 0xfb;  // WILL, WONT, DO and DONT carry one option byte

QByteArray WithoutTelnetCommands(const QByteArray& line) {
  if (!line.contains(TelnetIAC)) return line;
  QByteArray out;
  out.reserve(line.size());
  for (qsizetype i = 0; i < line.size(); ++i) {
    if (line.at(i) != TelnetIAC) {
      out.append(line.at(i));
      continue;
    }
    if (i + 1 >= line.size()) break;
    const auto command = static_cast<unsigned char>(line.at(i + 1));
    if (command == 0xff) {
      out.append(TelnetIAC);  // an escaped 0xFF byte
      ++i;
    } else {
      // With the loop's own step, an option command such as FF FD 18 takes three bytes and a plain
      // one such as FF F4 two.
      i += command >= TelnetWill ? 2 : 1;
    }
  }
  return out;
}

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

TFTPCommandLine ParseFTPCommandLine(QByteArray Line) {
  while (Line.endsWith('\r')) Line.chop(1);
  Line = WithoutTelnetCommands(Line);
  // The synch mark of an urgent ABOR may arrive in line, before the verb.
  qsizetype start = 0;
  while (start < Line.size() && static_cast<unsigned char>(Line.at(start)) == 0xf2) ++start;

  TFTPCommandLine result;
  const qsizetype blank = Line.indexOf(' ', start);
  const qsizetype verbEnd = blank < 0 ? Line.size() : blank;
  for (qsizetype i = start; i < verbEnd; ++i) {
    // The result still has an empty Verb here, which marks the line as no command.
    if (!IsAsciiLetter(Line.at(i))) return result;
  }
  result.Verb = Line.mid(start, verbEnd - start).toUpper();
  if (blank < 0) return result;
  const QByteArray argument = Line.mid(blank + 1);
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  result.Argument = decoder(argument);
  result.ArgumentValid = !decoder.hasError() && !argument.contains('\0');
  return result;
}

TFTPLineReader::TResult TFTPLineReader::Next(QByteArray& Line) {
  for (;;) {
    const qsizetype lf = FBuffer.indexOf('\n');
    if (FDiscarding) {
      if (lf < 0) {
        FBuffer.clear();
        return TResult::None;
      }
      FBuffer.remove(0, lf + 1);
      FDiscarding = false;
      continue;
    }
    if (lf < 0) {
      // Exactly 8192 bytes may still be a legal line whose LF comes next; 8193 without one cannot.
      if (FBuffer.size() <= MaxLineLength) return TResult::None;
      FBuffer.clear();
      FDiscarding = true;
      return TResult::TooLong;
    }
    if (lf > MaxLineLength) {
      FBuffer.remove(0, lf + 1);
      return TResult::TooLong;
    }
    // Line still holds a CR sent before the LF; ParseFTPCommandLine removes it.
    Line = FBuffer.left(lf);
    FBuffer.remove(0, lf + 1);
    return TResult::Line;
  }
}
