/*
 * Draws combo box entries as two text columns, alike in the popup list and in the closed box. The
 * delegate paints the list rows and paintEvent the closed box; both hand their text to DrawEntry,
 * which cuts it with SplitEntry. The caller chooses the text colour first, because DrawEntry sets
 * the font but not the pen.
 */
#include "vxKinematicsModelCombo.h"

#include <QPainter>
#include <QStyledItemDelegate>
#include <QStylePainter>

#include <cmath>

namespace {

constexpr int kShortFormLeft = 2;
constexpr int kNameLeft = kShortFormLeft + 45;

class TKinematicsModelDelegate final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
    const bool selected = Option.state & QStyle::State_Selected;
    // The view uses one painter for many rows, so the pen and font set here are put back before
    // the next one.
    Painter->save();
    Painter->fillRect(Option.rect, Option.palette.brush(selected ? QPalette::Highlight : QPalette::Base));
    Painter->setPen(Option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
    TKinematicsModelCombo::DrawEntry(*Painter, Option.rect, Index.data().toString(), Option.font);
    Painter->restore();
  }
};

}  // namespace

TKinematicsModelCombo::TKinematicsModelCombo(QWidget* Parent) : QComboBox(Parent) {
  setItemDelegate(new TKinematicsModelDelegate(this));
}

void TKinematicsModelCombo::SplitEntry(const QString& Text, QString& ShortForm, QString& Name) {
  // The first bar alone splits the text: "A | B | C" gives "A" and "B | C".
  const int bar = Text.indexOf(QLatin1Char('|'));
  ShortForm = (bar < 0 ? Text : Text.left(bar)).trimmed();
  Name = bar < 0 ? QString() : Text.mid(bar + 1).trimmed();
}

void TKinematicsModelCombo::DrawEntry(QPainter& Painter, const QRect& Rect, const QString& Text, const QFont& Font) {
  QString shortForm, name;
  SplitEntry(Text, shortForm, name);
  // The distances follow the display's scale.
  const qreal scale = Painter.device() ? Painter.device()->logicalDpiX() / 96.0 : 1.0;
  QFont bold = Font;
  bold.setBold(true);
  Painter.setFont(bold);
  // At 120 dpi the scale is 1.25, so the columns start at 3 (from 2.5) and 59 (from 58.75).
  Painter.drawText(Rect.adjusted(int(std::lround(kShortFormLeft * scale)), 0, 0, 0),
                   Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shortForm);
  Painter.setFont(Font);
  Painter.drawText(Rect.adjusted(int(std::lround(kNameLeft * scale)), 0, 0, 0),
                   Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, name);
}

void TKinematicsModelCombo::paintEvent(QPaintEvent*) {
  QStylePainter painter(this);
  QStyleOptionComboBox option;
  initStyleOption(&option);
  const QString text = option.currentText;
  // The text is taken out of the option so that the style draws the frame and arrow without it;
  // DrawEntry then adds it in two columns.
  option.currentText.clear();
  painter.drawComplexControl(QStyle::CC_ComboBox, option);
  const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
  painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
  DrawEntry(painter, field, text, font());
}
