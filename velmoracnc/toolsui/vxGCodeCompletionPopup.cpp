/*
 * Shows a completion list beside the editor and keeps its size and selection in step with what is
 * typed. SetChoice takes a list, Filter narrows it, ShowAt places the popup, Navigate moves the
 * selection and SelectedItem answers the current row. The model holds the whole choice plus a
 * vector of indices for the rows that pass the filter, and both the delegate and the popup reach
 * items through it. SetChoice fixes the width but not the height or the selection, so Filter
 * belongs between it and ShowAt.
 */
#include "vxGCodeCompletionPopup.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QScreen>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

// The filtered view of one list.
class TGCodeCompletionModel : public QAbstractListModel {
 public:
  using QAbstractListModel::QAbstractListModel;

  void SetChoice(const TGCodeCompletionChoice& Choice) {
    beginResetModel();
    FChoice = Choice;
    FRows.clear();
    for (size_t i = 0; i < FChoice.Items.size(); ++i) FRows.push_back(i);
    endResetModel();
  }
  // Starts from the full list on each call, so a shorter input brings items back. The reset also
  // drops the view's current index, and the popup has to select a row again.
  void Filter(const QString& Input) {
    beginResetModel();
    FRows.clear();
    for (size_t i = 0; i < FChoice.Items.size(); ++i)
      if (GCodeCompletionMatches(FChoice.Items[i], Input)) FRows.push_back(i);
    endResetModel();
  }
  const TGCodeCompletionChoice& Choice() const { return FChoice; }
  // The pointer leads into FChoice and holds until the next SetChoice. Rows outside the filtered
  // range, -1 among them, give nullptr.
  const TGCodeCompletionItem* Item(int Row) const {
    return Row >= 0 && Row < static_cast<int>(FRows.size()) ? &FChoice.Items[FRows[static_cast<size_t>(Row)]] : nullptr;
  }

  int rowCount(const QModelIndex& Parent) const override {
    return Parent.isValid() ? 0 : static_cast<int>(FRows.size());
  }
  // Painting goes straight to the item; the inherited sizeHint measures this text.
  QVariant data(const QModelIndex& Index, int Role) const override {
    const TGCodeCompletionItem* item = Item(Index.row());
    if (!item || Role != Qt::DisplayRole) return {};
    return item->Coded ? item->Text + QLatin1Char(' ') + item->Description : item->Text;
  }

 private:
  TGCodeCompletionChoice FChoice;
  std::vector<size_t> FRows;
};

namespace {

// Width of the code column of coded items.
int CodeColumnWidth(const QFont& Font, const QString& Sample) { return QFontMetrics(Font).horizontalAdvance(Sample); }

QFont BoldOf(QFont Font) {
  Font.setBold(true);
  return Font;
}

// Space before every item's text.
const QString Lead = QStringLiteral(" ");

class TGCodeCompletionDelegate : public QStyledItemDelegate {
 public:
  TGCodeCompletionDelegate(TGCodeCompletionModel* Model, QObject* Parent)
      : QStyledItemDelegate(Parent), FModel(Model) {}

  void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
    const TGCodeCompletionItem* item = FModel->Item(Index.row());
    if (!item) return;
    Painter->save();
    const bool selected = Option.state & QStyle::State_Selected;
    const QPalette& pal = Option.palette;
    // The inherited paint is not called, so background and selection have to be drawn here.
    Painter->fillRect(Option.rect, selected ? pal.color(QPalette::Highlight) : pal.color(QPalette::Base));
    const QColor plainColor = selected ? pal.color(QPalette::HighlightedText) : QColor(Qt::black);
    QRect r = Option.rect;
    if (item->Coded) {
      Painter->setFont(BoldOf(Option.font));
      Painter->setPen(selected ? plainColor : QColor(Qt::red));
      Painter->drawText(r, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, Lead + item->Text);
      // The column is measured from the sample and not from the code, which lines up the
      // descriptions under each other.
      const int column = CodeColumnWidth(Option.font, FModel->Choice().ColumnSample);
      r.setLeft(r.left() + column);
      Painter->setFont(Option.font);
      Painter->setPen(plainColor);
      Painter->drawText(r, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, item->Description);
    } else {
      Painter->setFont(Option.font);
      Painter->setPen(plainColor);
      Painter->drawText(r, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, Lead + item->Text);
    }
    Painter->restore();
  }

  // The fixed height has to agree with AdjustHeight, which multiplies ItemHeight by the number of
  // lines.
  QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
    return {QStyledItemDelegate::sizeHint(Option, Index).width(), TGCodeCompletionPopup::ItemHeight};
  }

 private:
  TGCodeCompletionModel* FModel;
};

}  // namespace

TGCodeCompletionPopup::TGCodeCompletionPopup(QWidget* Editor)
    : QFrame(Editor, Qt::ToolTip | Qt::FramelessWindowHint), FModel(new TGCodeCompletionModel(this)) {
  setAttribute(Qt::WA_ShowWithoutActivating);
  setFocusPolicy(Qt::NoFocus);
  setFrameStyle(QFrame::Box | QFrame::Plain);
  setObjectName(QStringLiteral("GCodeCompletionPopup"));

  FItemFont = QFont(QStringLiteral("Consolas"));
  FItemFont.setStyleHint(QFont::TypeWriter);
  FItemFont.setPixelSize(13);

  FTitleLabel = new QLabel(this);
  FTitleLabel->setAlignment(Qt::AlignCenter);
  FTitleLabel->setFont(BoldOf(FItemFont));
  FTitleLabel->setFocusPolicy(Qt::NoFocus);

  FList = new QListView(this);
  FList->setModel(FModel);
  // The view does not take ownership of a delegate, hence FList as its parent.
  FList->setItemDelegate(new TGCodeCompletionDelegate(FModel, FList));
  FList->setFont(FItemFont);
  FList->setFocusPolicy(Qt::NoFocus);
  FList->setUniformItemSizes(true);
  FList->setSelectionMode(QAbstractItemView::SingleSelection);
  FList->setEditTriggers(QAbstractItemView::NoEditTriggers);
  FList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  FList->setFrameShape(QFrame::NoFrame);
  // Unselected text is drawn in fixed colours, plain items in black, so the background is fixed to
  // white as well; a dark system palette would hide the text.
  QPalette pal = FList->palette();
  pal.setColor(QPalette::Base, Qt::white);
  FList->setPalette(pal);
  connect(FList, &QListView::doubleClicked, this, [this] { emit ItemPicked(); });

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(1, 1, 1, 1);
  layout->setSpacing(0);
  layout->addWidget(FTitleLabel);
  layout->addWidget(FList);
}

void TGCodeCompletionPopup::SetChoice(const TGCodeCompletionChoice& Choice) {
  FTitle = Choice.Title;
  FTitleLabel->setText(FTitle);
  FTitleLabel->setVisible(!FTitle.isEmpty());
  FModel->SetChoice(Choice);
  AdjustWidth();
}

int TGCodeCompletionPopup::Filter(const QString& Input) {
  FModel->Filter(Input);
  if (FModel->rowCount({}) > 0) FList->setCurrentIndex(FModel->index(0));
  AdjustHeight();
  return FModel->rowCount({});
}

int TGCodeCompletionPopup::VisibleCount() const { return FModel->rowCount({}); }

const TGCodeCompletionItem* TGCodeCompletionPopup::VisibleItem(int Row) const { return FModel->Item(Row); }

int TGCodeCompletionPopup::SelectedRow() const {
  const QModelIndex index = FList->currentIndex();
  return index.isValid() ? index.row() : -1;
}

const TGCodeCompletionItem* TGCodeCompletionPopup::SelectedItem() const { return FModel->Item(SelectedRow()); }

// An empty list answers false even for the four navigation keys. Without a selection the start is
// row 0. With 50 items, Page Down from row 40 aims at 62 and stops at 49, and Page Up goes to 18.
bool TGCodeCompletionPopup::Navigate(int Key) {
  const int count = VisibleCount();
  if (count == 0) return false;
  int row = std::max(SelectedRow(), 0);
  switch (Key) {
    case Qt::Key_Up: row = std::max(row - 1, 0); break;
    case Qt::Key_Down: row = std::min(row + 1, count - 1); break;
    case Qt::Key_PageUp: row = std::max(row - LinesInWindow, 0); break;
    case Qt::Key_PageDown: row = std::min(row + LinesInWindow, count - 1); break;
    default: return false;
  }
  FList->setCurrentIndex(FModel->index(row));
  return true;
}

// The widest item, with 30 pixels to spare, and never narrower than 120 pixels.
void TGCodeCompletionPopup::AdjustWidth() {
  const QFontMetrics plain(FItemFont);
  const QFontMetrics bold(BoldOf(FItemFont));
  const TGCodeCompletionChoice& choice = FModel->Choice();
  const int column = CodeColumnWidth(FItemFont, choice.ColumnSample);
  int w = 120;
  // Goes over the whole list and not the filtered rows, so the width stays put while the user
  // types. A column of 84, a code of 60 and a description of 200 make 284, and 314 with the spare
  // pixels.
  for (const TGCodeCompletionItem& item : choice.Items) {
    const int width = item.Coded ? std::max(column, bold.horizontalAdvance(Lead + item.Text)) +
                                       plain.horizontalAdvance(item.Description)
                                 : plain.horizontalAdvance(Lead + item.Text);
    w = std::max(w, width);
  }
  setFixedWidth(w + 30);
}

void TGCodeCompletionPopup::AdjustHeight() {
  // An empty result still keeps one line. Thirty matches are cut to 22 lines or 352 pixels, plus
  // title and frame; the last 2 match the layout's margins of 1 above and below.
  const int lines = std::clamp(VisibleCount(), 1, LinesInWindow);
  const int title = FTitle.isEmpty() ? 0 : FTitleLabel->sizeHint().height();
  setFixedHeight(lines * ItemHeight + title + 2 * frameWidth() + 2);
}

void TGCodeCompletionPopup::ShowAt(const QPoint& GlobalPos, int Above) {
  QPoint pos = GlobalPos;
  if (const QScreen* screen = QApplication::screenAt(GlobalPos)) {
    const QRect area = screen->availableGeometry();
    // Flips above only when that fits too, otherwise the popup stays below. With a bottom edge of
    // 1079, y 1000, height 200 and Above 980, it overflows below and moves to 780.
    if (pos.y() + height() > area.bottom() && Above - height() >= area.top()) pos.setY(Above - height());
    if (pos.x() + width() > area.right()) pos.setX(std::max(area.left(), area.right() - width()));
  }
  move(pos);
  show();
  raise();
}
