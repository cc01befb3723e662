/*
 * Builds an opening font tag piece by piece, leaving the closing tags to the caller, and trims
 * label texts.
 */
#include "vxHTMLUtils.h"

QString HTMLFontTag(const QString& FontName, TColor Color, int32_t Size, TFontStyles Style) {
  QString r = QStringLiteral("<FONT");
  if (!FontName.isEmpty()) r += QStringLiteral(" name=\"%1\"").arg(FontName);
  // After the swap, %.6x pads with zeros, so 0xff is written as "#0000ff".
  if (Color != clNone) r += QString::asprintf(" color=\"#%.6x\"", static_cast<unsigned>(SwapRedBlue(Color)));
  if (Size > 0) r += QStringLiteral(" size=\"%1\"").arg(Size);
  r += QLatin1Char('>');
  // Styles are tested bit by bit; fsStrikeOut adds no tag.
  if (Style & fsBold) r += QStringLiteral("<B>");
  if (Style & fsItalic) r += QStringLiteral("<I>");
  if (Style & fsUnderline) r += QStringLiteral("<U>");
  return r;
}

QString TrimHTMLText(const QString& Text) {
  qsizetype start = 0, end = Text.size();
  while (start < end && Text[start].unicode() <= 32) ++start;
  while (end > start && Text[end - 1].unicode() <= 32) --end;
  return Text.mid(start, end - start);
}
