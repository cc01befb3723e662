// The opening font tag of the small HTML dialect shown by the program's HTML labels, and replacement of a label's
// text only when it really changed (sparing a repaint on every timer tick).
#pragma once

#include "vxSysUtils.h"

#include <QString>

#include <cstdint>

// Font styles (a set: combine with "|").
enum TFontStyle : uint8_t { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
using TFontStyles = uint8_t;

// "<FONT" [ name="..."] [ color="#rrggbb"] [ size="n"] ">" then "<B>", "<I>", "<U>" for the styles.
// Color clNone leaves out the colour, a Size of 0 or less the size.
QString HTMLFontTag(const QString& FontName, TColor Color, int32_t Size, TFontStyles Style);

// The text without leading and trailing blanks and control characters.
QString TrimHTMLText(const QString& Text);

// Sets the control's text to Text (as given) only when the two differ once trimmed, and then repaints it at once
// when Repaint is true. Control is any label with text(), setText() and repaint() (such as a rich-text QLabel).
template <class TControl>
void SetHTMLabelText(const QString& Text, TControl* Control, bool Repaint) {
  if (!Control) return;
  if (TrimHTMLText(Control->text()) == TrimHTMLText(Text)) return;
  Control->setText(Text);
  if (Repaint) Control->repaint();
}

template <class TControl>
void SetHTMLStaticText(const QString& Text, TControl* Control, bool Repaint) {
  SetHTMLabelText(Text, Control, Repaint);
}
