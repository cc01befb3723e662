/*
 * Turns marked-up text into a single laid-out line and paints it, with links that can be hit and
 * clicked. A change of text or link look goes through Rebuild, which parses, hands text and
 * formats to FLayout and then calls LayOut; a font change needs LayOut alone. Painting and hit
 * testing both place the line through TextOrigin, so a click lands on the glyphs as drawn.
 */
#include "vxHtmlLabel.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTextCharFormat>
#include <QtMath>

namespace {

// An absent attribute leaves its property unset, so the label's own font or pen shows there. A
// style that is present sets all four properties, turning off those whose flag is missing.
QTextCharFormat FormatOf(const THtmlTextAttribute& Attribute) {
  QTextCharFormat format;
  if (Attribute.Style) {
    const THtmlFontStyles style = *Attribute.Style;
    format.setFontWeight(style & hfs_Bold ? QFont::Bold : QFont::Normal);
    format.setFontItalic(style & hfs_Italic);
    format.setFontUnderline(style & hfs_Underline);
    format.setFontStrikeOut(style & hfs_StrikeOut);
  }
  if (Attribute.Color) format.setForeground(QColor::fromRgba(*Attribute.Color));
  return format;
}

}  // namespace

THtmlLabel::THtmlLabel(QWidget* Owner) : QWidget(Owner) {
  setAttribute(Qt::WA_TransparentForMouseEvents, true);
  FLayout.setCacheEnabled(true);
  LayOut();
}

void THtmlLabel::setText(const QString& Text) {
  if (Text == FText) return;
  FText = Text;
  Rebuild();
}

void THtmlLabel::SetLinkStyle(THtmlFontStyles Value) {
  if (Value == FLinkStyle) return;
  FLinkStyle = Value;
  Rebuild();
}

void THtmlLabel::SetLinkColor(uint32_t Value) {
  if (Value == FLinkColor) return;
  FLinkColor = Value;
  Rebuild();
}

void THtmlLabel::SetOnLinkClick(THtmlLabelLinkClickEvent Handler) {
  FOnLinkClick = std::move(Handler);
  setAttribute(Qt::WA_TransparentForMouseEvents, !FOnLinkClick);
  // Without tracking, move events come only while a button is held, and the hand cursor would not
  // appear on hovering.
  setMouseTracking(static_cast<bool>(FOnLinkClick));
  if (!FOnLinkClick) unsetCursor();
}

void THtmlLabel::Rebuild() {
  THtmlMarkup markup;
  try {
    ParseHtmlMarkup(FText, FLinkStyle, FLinkColor, markup);
  } catch (const THtmlMarkupError&) {
    FLinks = std::move(markup.Links);
    throw;
  }
  FLinks = std::move(markup.Links);
  QList<QTextLayout::FormatRange> formats;
  for (const THtmlRange& range : markup.Ranges) formats.append({range.Start, range.Length, FormatOf(range.Attribute)});
  FLayout.setText(markup.Text);
  FLayout.setFormats(formats);
  LayOut();
  updateGeometry();
  update();
}

// Has to run again after a change of text or font, because the line is measured only here, between
// beginLayout and endLayout.
void THtmlLabel::LayOut() {
  FLayout.setFont(font());
  QTextOption option;
  option.setWrapMode(QTextOption::NoWrap);
  FLayout.setTextOption(option);
  FLayout.beginLayout();
  QTextLine line = FLayout.createLine();
  if (line.isValid()) line.setPosition(QPointF(0, 0));
  FLayout.endLayout();
}

QPointF THtmlLabel::TextOrigin() const {
  const qreal height = FLayout.lineCount() > 0 ? FLayout.lineAt(0).height() : 0;
  return QPointF(0, (this->height() - height) / 2);
}

QSize THtmlLabel::sizeHint() const {
  const QRectF r = FLayout.boundingRect();
  return QSize(qCeil(r.width()), qMax(qCeil(r.height()), fontMetrics().height()));
}

void THtmlLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(palette().color(QPalette::WindowText));
  FLayout.draw(&painter, TextOrigin());
}

// The result points into FLinks and holds only until the next Rebuild. Link ranges are half-open:
// with StartPos 3 and EndPos 7, positions 3 to 6 hit.
const THtmlLink* THtmlLabel::LinkAt(const QPointF& Point) const {
  if (FLinks.empty() || !FOnLinkClick || FLayout.lineCount() == 0) return nullptr;
  const QTextLine line = FLayout.lineAt(0);
  const QPointF at = Point - TextOrigin();
  if (at.x() < 0 || at.x() > line.naturalTextWidth() || at.y() < 0 || at.y() > line.height()) return nullptr;
  // CursorOnCharacter gives the character under the point; the default mode picks the nearest gap
  // between characters, which would shift the link's edges by half a glyph.
  const int position = line.xToCursor(at.x(), QTextLine::CursorOnCharacter);
  for (const THtmlLink& link : FLinks)
    if (link.StartPos <= position && link.EndPos > position) return &link;
  return nullptr;
}

void THtmlLabel::mouseMoveEvent(QMouseEvent* Event) {
  QWidget::mouseMoveEvent(Event);
  if (LinkAt(Event->position()))
    setCursor(Qt::PointingHandCursor);
  else
    unsetCursor();
}

void THtmlLabel::mouseReleaseEvent(QMouseEvent* Event) {
  QWidget::mouseReleaseEvent(Event);
  if (Event->button() != Qt::LeftButton) return;
  if (const THtmlLink* link = LinkAt(Event->position())) {
    const QString href = link->HRef;  // the handler may change the text and with it the links
    FOnLinkClick(this, href);
  }
}

void THtmlLabel::changeEvent(QEvent* Event) {
  QWidget::changeEvent(Event);
  if (Event->type() == QEvent::FontChange) {
    LayOut();
    updateGeometry();
  }
}
