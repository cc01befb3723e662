/*
 * Draws the shortcut table into a picture and shows it in a frameless dialog that closes on a key
 * press or mouse release. The picture is made once, when the dialog is constructed, so its
 * translated texts are those of the language in force then.
 */
#include "vxEditorShortcutsListView.h"

#include "vxEditorShortcuts.h"
#include "vxGNUGetTextUtils.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPalette>

namespace {

constexpr int RowHeight = 20;
constexpr int FunctionWidth = 170;
constexpr int ControlsWidth = 90;
constexpr int KeyWidth = 90;
constexpr int HalfWidth = FunctionWidth + ControlsWidth + KeyWidth;
constexpr int HalfGap = 12;

}  // namespace

QPixmap TEditorShortcutsListView::ShortcutsImage() {
  const auto shortcuts = EditorShortcuts();
  // Rounded up, so with an odd count the left half gets the extra entry: 52 entries give 26 rows
  // in each half, 5 give 3 and 2.
  const int rows = static_cast<int>((shortcuts.size() + 1) / 2);
  // One row more than the entries need, for the headers: 26 rows give 712 by 540 pixels.
  QPixmap image(HalfWidth * 2 + HalfGap, RowHeight * (rows + 1));
  image.fill(Qt::white);
  QPainter painter(&image);
  QFont font = painter.font();
  font.setPixelSize(12);
  const auto cell = [&](int X, int Y, int W, const QString& Text, bool Header) {
    const QRect r(X, Y, W, RowHeight);
    if (Header) painter.fillRect(r, QColor(0x3A, 0x5F, 0x8F));
    painter.setPen(QColor(0xC8, 0xC8, 0xC8));
    // A one-pixel outline reaches one pixel past its rectangle's width and height; the adjustment
    // keeps it inside the cell.
    painter.drawRect(r.adjusted(0, 0, -1, -1));
    // Set for each cell, as the font is shared between calls and the header's bold would otherwise
    // carry over.
    font.setBold(Header);
    painter.setFont(font);
    painter.setPen(Header ? Qt::white : Qt::black);
    painter.drawText(r.adjusted(5, 0, -3, 0), Qt::AlignVCenter | Qt::AlignLeft, Text);
  };
  for (int half = 0; half < 2; ++half) {
    const int x = half * (HalfWidth + HalfGap);
    cell(x, 0, FunctionWidth, _("Function"), true);
    cell(x + FunctionWidth, 0, ControlsWidth, _("Controls"), true);
    cell(x + FunctionWidth + ControlsWidth, 0, KeyWidth, _("Key"), true);
    for (int row = 0; row < rows; ++row) {
      // The table runs down the left half and then on in the right: with 26 rows, the right half
      // starts at index 26.
      const size_t index = static_cast<size_t>(half * rows + row);
      if (index >= shortcuts.size()) break;
      const TEditorShortcut& s = shortcuts[index];
      const int y = RowHeight * (row + 1);
      cell(x, y, FunctionWidth, _(s.Function), false);
      cell(x + FunctionWidth, y, ControlsWidth, QString::fromLatin1(s.Controls), false);
      cell(x + FunctionWidth + ControlsWidth, y, KeyWidth, QString::fromLatin1(s.Key), false);
    }
  }
  return image;
}

TEditorShortcutsListView::TEditorShortcutsListView(QWidget* Parent) : QDialog(Parent, Qt::FramelessWindowHint) {
  setObjectName(QStringLiteral("EditorShortcutsListView"));
  QPalette back = palette();
  // The dark background shows only in the 3 pixel margin and serves as the window's border.
  back.setColor(QPalette::Window, palette().color(QPalette::Dark));
  setPalette(back);
  setAutoFillBackground(true);
  auto* root = new QHBoxLayout(this);
  root->setObjectName(QStringLiteral("RootPanel"));
  root->setContentsMargins(3, 3, 3, 3);
  auto* picture = new QLabel(this);
  picture->setObjectName(QStringLiteral("ShortcutsImage"));
  picture->setPixmap(ShortcutsImage());
  // The picture's releases reach the window, which closes.
  picture->setAttribute(Qt::WA_TransparentForMouseEvents);
  root->addWidget(picture);
  setFixedSize(sizeHint());
}

// The base class is not called, so no key keeps its usual dialog meaning; each one ends the dialog
// as rejected.
void TEditorShortcutsListView::keyPressEvent(QKeyEvent*) { reject(); }

void TEditorShortcutsListView::mouseReleaseEvent(QMouseEvent*) { reject(); }
