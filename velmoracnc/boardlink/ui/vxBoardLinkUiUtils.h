// Small pieces shared by the connect dialog and the firmware manager dialog: their pictures, the HTML subset of their
// texts (P with align, FONT with color, B, BLINK, BR) with blinking, a reader of rich-text changelogs and a table
// delegate that draws HTML cells.
#pragma once

#include <QPixmap>
#include <QString>
#include <QStyledItemDelegate>

// Pictures of the connect dialog, 130 x 130: 0..11 the turning animation, 12 connected, 13 error, 14 aborted.
constexpr int kConnectPictureCount = 15;
QPixmap ConnectPicture(int Index);
// Frames of the download animation, 68 x 68, 0..15.
constexpr int kDownloadFrameCount = 16;
QPixmap DownloadFrame(int Index);

// The text as Qt rich text: the parts between <BLINK> and </BLINK> (or the end) are shown only while Visible.
QString BlinkHtmlToRichText(const QString& Html, bool Visible);
// Whether the text has a blinking part.
bool HasBlink(const QString& Html);

// Rich text (RTF) as Qt rich text: paragraphs, line breaks, tabs, bold, italic, underline and the characters of the
// system code page; pictures, tables and other destinations are left out. Bad input gives what could be read.
QString RtfToRichText(const QString& Rtf);

// Draws a table cell's display text as rich text.
class THtmlItemDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;
  QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;
};
