// The FTP control channel's text: command lines cut from the received bytes, and each line split into its verb and
// argument.
#pragma once

#include <QByteArray>
#include <QString>

struct TFTPCommandLine {
  QByteArray Verb;  // upper-case ASCII letters; empty when the line does not start with a word of letters
  QString
      Argument;  // everything after the first blank, as sent (leading and trailing blanks kept: names may have them)
  bool ArgumentValid = true;  // false when the argument is not UTF-8 or holds a NUL character
};

// One line without its line feed. A trailing carriage return and the Telnet commands that clients put before an
// urgent ABOR (interrupt, synch) are dropped.
TFTPCommandLine ParseFTPCommandLine(QByteArray Line);

// Cuts the bytes of the control connection into lines. A line longer than MaxLineLength is reported once as too long
// and its bytes are dropped up to its line feed, so that a peer cannot grow the buffer without bound.
class TFTPLineReader {
 public:
  static constexpr qsizetype MaxLineLength = 8192;  // a path of PATH_MAX bytes with its verb fits twice

  enum class TResult : uint8_t { None, Line, TooLong };

  void Append(const char* Data, qsizetype Size) { FBuffer.append(Data, Size); }
  // The next complete line (without its LF) in Line, a too-long report, or None until more bytes arrive.
  TResult Next(QByteArray& Line);
  bool Empty() const { return FBuffer.isEmpty(); }

 private:
  QByteArray FBuffer;
  bool FDiscarding = false;  // inside a too-long line: bytes are dropped up to the next line feed
};
