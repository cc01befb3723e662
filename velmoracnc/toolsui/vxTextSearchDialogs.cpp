/*
 * Builds the search dialog and, derived from it, the replace dialog, which adds one more row to
 * the same grid. Callers set options, text and history through the setters and read them back
 * through the getters; the widgets themselves hold the state, with no copy beside them. Confirming
 * with OK runs the virtual accept, which moves the typed text to the top of its history before the
 * dialog closes, so the history should be read after that.
 */
#include "vxTextSearchDialogs.h"

#include "vxGNUGetTextUtils.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace {

QComboBox* NewHistoryCombo(QWidget* Parent, const char* Name) {
  auto* combo = new QComboBox(Parent);
  combo->setObjectName(QString::fromLatin1(Name));
  combo->setEditable(true);
  // Stops the combo from adding the text itself when Enter is pressed; entries are added by
  // KeepInHistory alone, which handles duplicates and order.
  combo->setInsertPolicy(QComboBox::NoInsert);
  combo->setMinimumWidth(220);
  return combo;
}

// Joins the entries from the top, newest first, one per line. Those beyond TextHistoryStored are
// left out of the result but stay in the combo.
QString HistoryOf(const QComboBox& Combo) {
  QStringList entries;
  for (int i = 0; i < Combo.count() && i < TextHistoryStored; ++i) entries << Combo.itemText(i);
  return entries.join(QStringLiteral("\r\n"));
}

void SetHistory(QComboBox& Combo, const QString& Value) {
  // Clearing and refilling the list also changes the edit line, so the typed text is saved first
  // and put back at the end.
  const QString text = Combo.currentText();
  Combo.clear();
  // An empty value is skipped because splitting it would give one empty entry. The pattern tries
  // "\r\n" first, so a CR LF pair counts as one break and not as two with an empty entry between
  // them.
  if (!Value.isEmpty()) Combo.addItems(Value.split(QRegularExpression(QStringLiteral("\r\n|\r|\n"))));
  Combo.setEditText(text);
}

// The typed text goes to the top of the history (moved there when it is already in it).
void KeepInHistory(QComboBox& Combo) {
  const QString text = Combo.currentText();
  if (text.isEmpty()) return;
  // Case counts, so "g1" and "G1" are separate entries. With a, b, c in the list, confirming c
  // gives c, a, b.
  const int at = Combo.findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
  if (at == 0) return;
  if (at > 0) Combo.removeItem(at);
  Combo.insertItem(0, text);
  // Removing an entry can change the edit line when it was the current one, so the text is written
  // back.
  Combo.setEditText(text);
}

}  // namespace

TTextSearchDialog::TTextSearchDialog(QWidget* Parent) : QDialog(Parent) {
  setObjectName(QStringLiteral("TextSearchDialog"));
  setWindowTitle(QStringLiteral(" ") + _("Search Text"));
  auto* layout = new QVBoxLayout(this);
  // Kept as a member because the replace dialog adds its own row to this grid; only row 0 is
  // filled here.
  FGrid = new QGridLayout;
  auto* searchLabel = new QLabel(_("&Search for:"), this);
  FGrid->addWidget(searchLabel, 0, 0);
  FSearchText = NewHistoryCombo(this, "cbSearchText");
  searchLabel->setBuddy(FSearchText);
  FGrid->addWidget(FSearchText, 0, 1);
  layout->addLayout(FGrid);

  auto* groups = new QHBoxLayout;
  auto* options = new QGroupBox(_("Options"), this);
  options->setObjectName(QStringLiteral("gbSearchOptions"));
  auto* optionsLayout = new QVBoxLayout(options);
  // Boxes appear in the order of these calls, and each belongs to the options group.
  const auto box = [&](const QString& Caption, const char* Name) {
    auto* check = new QCheckBox(Caption, options);
    check->setObjectName(QString::fromLatin1(Name));
    optionsLayout->addWidget(check);
    return check;
  };
  FCaseSensitive = box(_("C&ase sensitivity"), "cbSearchCaseSensitive");
  FWholeWords = box(_("&Whole words only"), "cbSearchWholeWords");
  FFromCursor = box(_("Search from &caret"), "cbSearchFromCursor");
  FSelectedOnly = box(_("&Selected text only"), "cbSearchSelectedOnly");
  FRegularExpression = box(_("&Regular expression"), "cbRegularExpression");
  groups->addWidget(options);
  auto* direction = new QGroupBox(_("Direction"), this);
  direction->setObjectName(QStringLiteral("rgSearchDirection"));
  auto* directionLayout = new QVBoxLayout(direction);
  // Radio buttons with the same parent exclude each other, which is why both are created inside
  // the direction group.
  FForward = new QRadioButton(_("&Forward"), direction);
  FBackward = new QRadioButton(_("&Backward"), direction);
  FForward->setChecked(true);
  directionLayout->addWidget(FForward);
  directionLayout->addWidget(FBackward);
  directionLayout->addStretch();
  groups->addWidget(direction);
  layout->addLayout(groups);

  auto* buttons = new QDialogButtonBox(this);
  QPushButton* ok = buttons->addButton(_("OK"), QDialogButtonBox::AcceptRole);
  ok->setObjectName(QStringLiteral("btnOK"));
  ok->setDefault(true);
  buttons->addButton(_("Cancel"), QDialogButtonBox::RejectRole)->setObjectName(QStringLiteral("btnCancel"));
  // accept is virtual, so in the replace dialog this connection reaches the override that also
  // keeps the replacement text.
  connect(buttons, &QDialogButtonBox::accepted, this, &TTextSearchDialog::accept);
  // Cancel goes straight to QDialog::reject, so the typed text does not enter the history.
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  setFixedSize(sizeHint());
}

bool TTextSearchDialog::SearchBackwards() const { return FBackward->isChecked(); }
// Checks the wanted button and never unchecks one: Qt ignores unchecking the selected button of an
// exclusive group.
void TTextSearchDialog::SetSearchBackwards(bool Value) { (Value ? FBackward : FForward)->setChecked(true); }
bool TTextSearchDialog::SearchCaseSensitive() const { return FCaseSensitive->isChecked(); }
void TTextSearchDialog::SetSearchCaseSensitive(bool Value) { FCaseSensitive->setChecked(Value); }
bool TTextSearchDialog::SearchFromCursor() const { return FFromCursor->isChecked(); }
void TTextSearchDialog::SetSearchFromCursor(bool Value) { FFromCursor->setChecked(Value); }
bool TTextSearchDialog::SearchInSelectionOnly() const { return FSelectedOnly->isChecked(); }
void TTextSearchDialog::SetSearchInSelectionOnly(bool Value) { FSelectedOnly->setChecked(Value); }
bool TTextSearchDialog::SearchRegularExpression() const { return FRegularExpression->isChecked(); }
void TTextSearchDialog::SetSearchRegularExpression(bool Value) { FRegularExpression->setChecked(Value); }
bool TTextSearchDialog::SearchWholeWords() const { return FWholeWords->isChecked(); }
void TTextSearchDialog::SetSearchWholeWords(bool Value) { FWholeWords->setChecked(Value); }
QString TTextSearchDialog::SearchText() const { return FSearchText->currentText(); }
// Changes the edit line only; the history gets the text when the dialog is accepted.
void TTextSearchDialog::SetSearchText(const QString& Value) { FSearchText->setEditText(Value); }
QString TTextSearchDialog::SearchTextHistory() const { return HistoryOf(*FSearchText); }
void TTextSearchDialog::SetSearchTextHistory(const QString& Value) { SetHistory(*FSearchText, Value); }

void TTextSearchDialog::accept() {
  KeepInHistory(*FSearchText);
  QDialog::accept();
}

// The base constructor has already built the whole search dialog, including its name, title and
// fixed size; the steps here replace those three and add the replacement row.
TTextReplaceDialog::TTextReplaceDialog(QWidget* Parent) : TTextSearchDialog(Parent) {
  setObjectName(QStringLiteral("TextReplaceDialog"));
  setWindowTitle(QStringLiteral(" ") + _("Replace Text"));
  auto* replaceLabel = new QLabel(_("&Replace with:"), this);
  // Using the base grid's columns 0 and 1 lines the new label and combo up with those of the
  // search row.
  Grid()->addWidget(replaceLabel, ExtraRow(), 0);
  FReplaceText = NewHistoryCombo(this, "cbReplaceText");
  replaceLabel->setBuddy(FReplaceText);
  Grid()->addWidget(FReplaceText, ExtraRow(), 1);
  // The base fixed the size before this row existed. Both limits are lifted, then the size is
  // fixed again with the row included.
  setMinimumSize(0, 0);
  setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  setFixedSize(sizeHint());
}

QString TTextReplaceDialog::ReplaceText() const { return FReplaceText->currentText(); }
void TTextReplaceDialog::SetReplaceText(const QString& Value) { FReplaceText->setEditText(Value); }
// Same text form as the search history, but a list of its own.
QString TTextReplaceDialog::ReplaceTextHistory() const { return HistoryOf(*FReplaceText); }
void TTextReplaceDialog::SetReplaceTextHistory(const QString& Value) { SetHistory(*FReplaceText, Value); }

// The replacement text is stored first, because the base method stores the search text and then
// closes the dialog. An empty replacement is accepted but not put in the history.
void TTextReplaceDialog::accept() {
  KeepInHistory(*ReplaceTextCombo());
  TTextSearchDialog::accept();
}
