// An answer of the remote API too large to be put together whole: the program text of "program.info" may be hundreds
// of megabytes. It is the text Head, then a UTF-8 text written as the escaped content of a JSON string, then the text
// Tail; its bytes are exactly those of the answer put together whole. The text is shared, never copied: requests
// that are answered at once share one copy of the program.
#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

struct TAPIStreamedAnswer {
  QString Head;
  std::shared_ptr<const QByteArray> Text;
  QString Tail;
  bool UnicodeEscaped = false;  // the engine's escape mode when the answer was made

  explicit operator bool() const { return Text != nullptr; }
  // The answer's UTF-8 bytes, a piece at a time, in order; false as soon as Write answers false.
  bool WritePieces(const std::function<bool(const QByteArray& Piece)>& Write) const;
  // The whole answer (for the callers that take an answer whole).
  QString Joined() const;
  // At most Count characters from the start of the whole answer, without putting it together.
  QString Start(qsizetype Count) const;
};
