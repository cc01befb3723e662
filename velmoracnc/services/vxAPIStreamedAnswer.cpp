#include "vxAPIStreamedAnswer.h"

#include "vxAPIReplyValues.h"

#include <QStringDecoder>

#include <algorithm>

namespace {

// What one piece of the text holds before its escape: a megabyte or two in flight per answer, and few enough pieces.
constexpr qsizetype TextPiece = qsizetype{1} << 18;

// The escaped text, a piece at a time. The decoder keeps a character whose bytes two pieces split, so each piece
// escapes whole characters, as the whole text would.
template <class TWrite>
bool EscapedPieces(const QByteArray& Text, bool UnicodeEscaped, qsizetype Limit, TWrite&& Write) {
  QStringDecoder utf8(QStringDecoder::Utf8);
  const qsizetype end = std::min(Text.size(), Limit);
  for (qsizetype from = 0; from < end; from += TextPiece) {
    const QString piece = utf8.decode(QByteArrayView(Text).sliced(from, std::min(TextPiece, end - from)));
    if (!Write(EscapeJSONText(piece, UnicodeEscaped))) return false;
  }
  return true;
}

}  // namespace

bool TAPIStreamedAnswer::WritePieces(const std::function<bool(const QByteArray& Piece)>& Write) const {
  if (!Write(Head.toUtf8())) return false;
  if (Text && !EscapedPieces(*Text, UnicodeEscaped, Text->size(),
                             [&Write](const QString& Piece) { return Write(Piece.toUtf8()); }))
    return false;
  return Write(Tail.toUtf8());
}

QString TAPIStreamedAnswer::Joined() const {
  QString answer = Head;
  if (Text)
    EscapedPieces(*Text, UnicodeEscaped, Text->size(), [&answer](const QString& Piece) {
      answer += Piece;
      return true;
    });
  return answer + Tail;
}

QString TAPIStreamedAnswer::Start(qsizetype Count) const {
  QString start = Head;
  // A character of the text is at most four bytes, and escapes into at least one character.
  if (Text && start.size() < Count)
    EscapedPieces(*Text, UnicodeEscaped, 4 * (Count - start.size()), [&start](const QString& Piece) {
      start += Piece;
      return true;
    });
  if (start.size() < Count) start += Tail;
  return start.left(Count);
}
