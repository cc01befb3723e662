// A one-line label that shows the small HTML dialect of vxHtmlTagScanner.h: bold, italic, font colour and links,
// drawn through a QTextLayout with one format range per tagged stretch. A left click on a link reports its target.
//
// setText, SetLinkStyle and SetLinkColor rebuild the layout at once and throw THtmlMarkupError to their caller when
// the text is faulty; the label then keeps showing its previous layout (the links read before the fault stay).
#pragma once

#include "vxHtmlTagScanner.h"

#include <QString>
#include <QTextLayout>
#include <QWidget>

#include <functional>

class THtmlLabel : public QWidget {
  Q_OBJECT
 public:
  using THtmlLabelLinkClickEvent = std::function<void(THtmlLabel* ASender, const QString& AHRef)>;

  explicit THtmlLabel(QWidget* Owner = nullptr);

  QString text() const { return FText; }
  void setText(const QString& Text);
  // The text as shown, tags removed.
  QString ShownText() const { return FLayout.text(); }
  // The format ranges in the layout, in the order they were added.
  QList<QTextLayout::FormatRange> Formats() const { return FLayout.formats(); }

  THtmlFontStyles LinkStyle() const { return FLinkStyle; }
  void SetLinkStyle(THtmlFontStyles Value);
  uint32_t LinkColor() const { return FLinkColor; }
  void SetLinkColor(uint32_t Value);
  const std::vector<THtmlLink>& Links() const { return FLinks; }

  // Setting a handler makes the label take mouse input; clearing it lets the input pass.
  void SetOnLinkClick(THtmlLabelLinkClickEvent Handler);
  // The link under a point of the label, or null.
  const THtmlLink* LinkAt(const QPointF& Point) const;

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* Event) override;
  void mouseMoveEvent(QMouseEvent* Event) override;
  void mouseReleaseEvent(QMouseEvent* Event) override;
  void changeEvent(QEvent* Event) override;

 private:
  void Rebuild();
  void LayOut();
  QPointF TextOrigin() const;

  QString FText;
  THtmlFontStyles FLinkStyle = hfs_Underline;
  uint32_t FLinkColor = 0xFF0000FFu;  // opaque blue
  std::vector<THtmlLink> FLinks;
  THtmlLabelLinkClickEvent FOnLinkClick;
  QTextLayout FLayout;
};
