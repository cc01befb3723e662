/*
 * Lets the operator confirm how many pieces of a file's last run were produced and how many
 * discarded, and adds them to that file's totals in the work order record. The constructor
 * proposes a split from how the run ended, then builds and fills the controls. A step button or an
 * accepted entry goes through SetSplit, which keeps the two counts adding up to the pieces per
 * file, and UpdateControls then shows the result. The record stays unchanged until ButtonClick
 * handles Save: it adds the counts, takes over the notes and closes a parent dialog as accepted.
 */
#include "vxWorkOrderEditOperatorFrame.h"

#include "vxGNUGetTextUtils.h"
#include "vxUnitsUtils.h"

#include <QAction>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextBrowser>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int kConfirmPageWidth = 969;
constexpr int kConfirmPageHeight = 529;

// Name becomes the panel's object name and stays untranslated; Caption is the source text,
// translated when CreateControls builds the label.
struct TConfirmPanelInfo {
  const char* Name;
  const char* Caption;
};
// In the order of FPanels: five of the order, five of the file.
constexpr std::array<TConfirmPanelInfo, 10> kConfirmPanels = {{
    {"OrderCodePanel", "Order Code"},
    {"JobOrderCodePanel", "Job Order Code"},
    {"CustomerCodePanel", "Customer Code"},
    {"ItemCodePanel", "Item Code"},
    {"MaterialCodePanel", "Material Code"},
    {"FileNamePanel", "File Name"},
    {"PiecesPerFilePanel", "Pieces Per File"},
    {"RequestedPiecesPanel", "Requested Pieces"},
    {"ProducedPiecesPanel", "Produced Pieces"},
    {"DiscardedPiecesPanel", "Discarded Pieces"},
}};

// In the order of FActions.
enum TConfirmPiecesAction : int32_t { pa_ProducedMinus, pa_ProducedPlus, pa_DiscardedMinus, pa_DiscardedPlus };
// Indexed by TConfirmPiecesAction. The names must keep the Action ending, since CreateControls
// swaps it for Button to name the tool buttons.
constexpr const char* kConfirmActionNames[] = {"LastProducedPiecesMinusAction", "LastProducedPiecesPlusAction",
                                               "LastDiscardedPiecesMinusAction", "LastDiscardedPiecesPlusAction"};

const char* const kConfirmTitleFormat =
    "<P align=\"center\"><FONT size=\"12\" face=\"Roboto Black\"><B>%1</B></FONT><BR><BR><FONT size=\"11\" "
    "face=\"Roboto Condensed\">%2<BR>%3";

// Source texts for the three placeholders of kConfirmTitleFormat, translated in UpdateControls.
struct TConfirmTitleTexts {
  const char* Title;
  const char* Line1;
  const char* Line2;
};
// Entry 0 is for an aborted run, entry 1 for any other mode; UpdateControls picks by that index.
constexpr TConfirmTitleTexts kConfirmTitles[] = {
    {"Interruption of Program Execution",
     "Program execution has been halted due to a STOP command or an ALARM condition.",
     "Please review and document any issues encountered and adjust the counts for Produced and Discarded Pieces "
     "accordingly."},
    {"Program Completion Confirmation",
     "Please review the final work details and confirm or adjust the counts for Produced and Discarded Pieces as "
     "necessary.",
     "This step ensures that the Work Order Data accurately reflects the actual output and quality of the production "
     "run."},
};

QLabel* ConfirmSection(QWidget* Parent, const char* Text) {
  auto* l = new QLabel(QLatin1Char(' ') + _(Text) + QLatin1Char(' '), Parent);
  l->setStyleSheet(QStringLiteral("background: #333333; color: white; font-weight: bold;"));
  l->setMinimumHeight(22);
  return l;
}

QLabel* MakeValuePanel(QWidget* Parent, const char* Name) {
  auto* l = new QLabel(Parent);
  l->setObjectName(QLatin1String(Name));
  l->setFrameShape(QFrame::Panel);
  l->setFrameShadow(QFrame::Sunken);
  l->setMinimumHeight(24);
  l->setStyleSheet(QStringLiteral("background: #F6F6F6;"));
  return l;
}

QString ConfirmCell(const QString& Text) { return QLatin1Char(' ') + Text; }

// The title's FONT sizes are points; Qt's rich text reads them as the 1 to 7 steps of HTML, which would not fit the
// page's title area.
QString PointSizedFonts(QString Html) {
  // Only the size attribute is rewritten, so the face stays: <FONT size="12" face=...> becomes
  // <FONT style="font-size:12pt" face=...>. The pattern is static and so compiled once.
  static const QRegularExpression size(QStringLiteral("<FONT size=\"(\\d+)\""));
  return Html.replace(size, QStringLiteral("<FONT style=\"font-size:\\1pt\""));
}

}  // namespace

TWorkOrderEditOperatorFrame::TWorkOrderEditOperatorFrame(QWidget* Owner, TWorkOrderConfirmPiecesMode Mode,
                                                         int32_t FileDataIndex, const TWorkOrderData& Data)
    : QWidget(Owner), FMode(Mode), FFileDataIndex(FileDataIndex), FWorkOrderData(Data) {
  setObjectName(QStringLiteral("WorkOrderEditOperatorFrame"));
  // FPiecesPerFile has to be set before SetSplit, which clamps to it and derives the second count
  // from it.
  if (IsValidWorkOrderFileIndex(FFileDataIndex))
    FPiecesPerFile = FWorkOrderData.FileData[static_cast<size_t>(FFileDataIndex)].PiecesPerFile;
  // A stopped run is proposed as all discarded, a finished one as all produced.
  SetSplit(FMode == wcpm_Aborted, FPiecesPerFile);
  resize(kConfirmPageWidth, kConfirmPageHeight);
  CreateControls();
  // The notes are loaded once here and not in UpdateControls, which runs after each count change
  // and would otherwise overwrite what the operator has typed.
  FOperatorNotesMemo->setPlainText(FWorkOrderData.OperatorNotes);
  UpdateControls();
}

void TWorkOrderEditOperatorFrame::CreateControls() {
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(8, 8, 8, 8);
  root->setSpacing(6);
  FTitleLabel = new QTextBrowser(this);
  FTitleLabel->setObjectName(QStringLiteral("TitleLabel"));
  FTitleLabel->setFrameShape(QFrame::NoFrame);
  // With a fixed height and no scroll bar, title text that grows beyond 110 pixels is cut off, so
  // longer texts or larger fonts need a new height here.
  FTitleLabel->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  FTitleLabel->setFixedHeight(110);
  root->addWidget(FTitleLabel);

  // The order (left) and the file (right).
  auto* info = new QGridLayout;
  info->setHorizontalSpacing(8);
  info->setVerticalSpacing(3);
  FSectionLabels[0] = ConfirmSection(this, "Active Work Order Info");
  FSectionLabels[0]->setObjectName(QStringLiteral("ActiveWorkOrderInfoLabel"));
  FSectionLabels[1] = ConfirmSection(this, "Active File Info");
  FSectionLabels[1]->setObjectName(QStringLiteral("ActiveFileInfoLabel"));
  info->addWidget(FSectionLabels[0], 0, 0, 1, 2);
  info->addWidget(FSectionLabels[1], 0, 2, 1, 2);
  for (size_t i = 0; i < kConfirmPanels.size(); ++i) {
    // The first five panels fill grid columns 0 and 1, the other five columns 2 and 3, below the
    // section headings in row 0. Index 7, Requested Pieces, gives column 2 and row 3, with its
    // value in column 3.
    const int column = i < 5 ? 0 : 2;
    const int row = static_cast<int>(i % 5) + 1;
    info->addWidget(new QLabel(_(kConfirmPanels[i].Caption), this), row, column);
    FPanels[i] = MakeValuePanel(this, kConfirmPanels[i].Name);
    info->addWidget(FPanels[i], row, column + 1);
  }
  info->setColumnStretch(1, 1);
  info->setColumnStretch(3, 1);
  root->addLayout(info);

  // The pieces of this run.
  FSectionLabels[2] = ConfirmSection(this, "Pieces to be Confirmed for the Last Run of File");
  FSectionLabels[2]->setObjectName(QStringLiteral("PiecesToBeConfirmedLabel"));
  root->addWidget(FSectionLabels[2]);
  auto* pieces = new QHBoxLayout;
  for (int i = 0; i < 2; ++i) {
    const bool discarded = i == 1;
    pieces->addWidget(new QLabel(discarded ? _("Discarded Pieces") : _("Produced Pieces"), this));
    auto* edit = new QLineEdit(this);
    edit->setObjectName(discarded ? QStringLiteral("LastDiscardedPiecesEdit")
                                  : QStringLiteral("LastProducedPiecesEdit"));
    edit->setAlignment(Qt::AlignCenter);
    edit->setFixedWidth(90);
    // editingFinished comes on Enter and when the field loses the focus, so a typed count is taken
    // over without a separate confirm step.
    connect(edit, &QLineEdit::editingFinished, this, [this, edit] { EditExit(edit); });
    (discarded ? FLastDiscardedPiecesEdit : FLastProducedPiecesEdit) = edit;
    pieces->addWidget(edit);
    for (int plus = 0; plus < 2; ++plus) {
      // Matches TConfirmPiecesAction: i = 1 (discarded) with plus = 0 gives 2, pa_DiscardedMinus.
      // Reordering the enum, the names or these loops means changing all three.
      const int index = i * 2 + plus;
      auto* action = new QAction(plus ? QStringLiteral("+ 1") : QStringLiteral("- 1"), this);
      action->setObjectName(QLatin1String(kConfirmActionNames[index]));
      connect(action, &QAction::triggered, this, [this, action] { ActionExecute(action); });
      FActions[index] = action;
      auto* button = new QToolButton(this);
      button->setObjectName(
          QString::fromLatin1(kConfirmActionNames[index]).replace(QStringLiteral("Action"), QStringLiteral("Button")));
      // The button takes its text and enabled state from the action, so ActionUpdate has to switch
      // only the actions.
      button->setDefaultAction(action);
      button->setMinimumSize(48, 30);
      pieces->addWidget(button);
    }
    pieces->addSpacing(24);
  }
  pieces->addStretch(1);
  root->addLayout(pieces);

  FSectionLabels[3] = ConfirmSection(this, "Operator Notes");
  FSectionLabels[3]->setObjectName(QStringLiteral("OperatorNotesLabel"));
  root->addWidget(FSectionLabels[3]);
  FOperatorNotesMemo = new QPlainTextEdit(this);
  FOperatorNotesMemo->setObjectName(QStringLiteral("OperatorNotesMemo"));
  root->addWidget(FOperatorNotesMemo, 1);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  FSaveButton = new QPushButton(_("Save"), this);
  FSaveButton->setObjectName(QStringLiteral("SaveButton"));
  FSaveButton->setMinimumSize(120, 34);
  // Enter in a count field confirms the field, not the dialog.
  FSaveButton->setAutoDefault(false);
  connect(FSaveButton, &QPushButton::clicked, this, [this] { ButtonClick(FSaveButton); });
  buttons->addWidget(FSaveButton);
  root->addLayout(buttons);
}

void TWorkOrderEditOperatorFrame::UpdateControls() {
  // Makes EditExit return at once while the fields are being rewritten from the counts.
  FInUpdate = true;
  const TConfirmTitleTexts& t = kConfirmTitles[FMode == wcpm_Aborted ? 0 : 1];
  // One arg call with three texts fills the placeholders in a single pass, so a percent sign
  // followed by a digit in a translation is not taken for a placeholder.
  const QString title = QString::fromLatin1(kConfirmTitleFormat).arg(_(t.Title), _(t.Line1), _(t.Line2));
  // The mode's title rarely differs between calls, so the HTML is set again only when the text has
  // changed.
  if (title != FTitleText) {
    FTitleText = title;
    FTitleLabel->setHtml(PointSizedFonts(title));
  }
  const TWorkOrderData& d = FWorkOrderData;
  // Without a valid file index the default-constructed slot supplies the file panels' values.
  TWorkOrderFileData slot;
  if (IsValidWorkOrderFileIndex(FFileDataIndex)) slot = d.FileData[static_cast<size_t>(FFileDataIndex)];
  // Same order as kConfirmPanels. The produced and discarded values here are the file's totals
  // without the run being confirmed; that run's counts go to the two edits below.
  const QString values[] = {d.OrderCode,
                            d.JobOrderCode,
                            d.CustomerCode,
                            d.ItemCode,
                            d.MaterialCode,
                            slot.FileName,
                            QString::number(FPiecesPerFile),
                            QString::number(slot.RequestedPieces),
                            QString::number(slot.ProducedPieces),
                            QString::number(slot.DiscardedPieces)};
  for (size_t i = 0; i < FPanels.size(); ++i) FPanels[i]->setText(ConfirmCell(values[i]));
  FLastProducedPiecesEdit->setText(QString::number(FLastProducedPieces));
  FLastDiscardedPiecesEdit->setText(QString::number(FLastDiscardedPieces));
  ActionUpdate();
  FInUpdate = false;
}

// Because the counts add up to FPiecesPerFile, one count can go up exactly when the other can go
// down. With zero pieces per file all four actions are disabled.
void TWorkOrderEditOperatorFrame::ActionUpdate() {
  FActions[pa_ProducedMinus]->setEnabled(FLastProducedPieces > 0);
  FActions[pa_ProducedPlus]->setEnabled(FLastProducedPieces < FPiecesPerFile);
  FActions[pa_DiscardedMinus]->setEnabled(FLastDiscardedPieces > 0);
  FActions[pa_DiscardedPlus]->setEnabled(FLastDiscardedPieces < FPiecesPerFile);
}

// Sets one count and gives the rest to the other, so both always add up to FPiecesPerFile. With 8
// pieces per file, SetSplit(true, 3) leaves 3 discarded and 5 produced; a value of 10 is cut to 8
// and the other count becomes 0. The clamp must come first, or the unsigned subtraction would wrap
// around.
void TWorkOrderEditOperatorFrame::SetSplit(bool Discarded, uint32_t Value) {
  Value = std::min(Value, FPiecesPerFile);
  (Discarded ? FLastDiscardedPieces : FLastProducedPieces) = Value;
  (Discarded ? FLastProducedPieces : FLastDiscardedPieces) = FPiecesPerFile - Value;
}

void TWorkOrderEditOperatorFrame::ActionExecute(QAction* Sender) {
  // Stops at 0 on the way down; the upper limit is left to SetSplit. With 4 pieces per file all
  // produced, one produced minus gives 3 produced and 1 discarded.
  const auto step = [](uint32_t Count, bool Up) { return Up ? Count + 1 : (Count > 0 ? Count - 1 : 0); };
  if (Sender == FActions[pa_ProducedMinus] || Sender == FActions[pa_ProducedPlus])
    SetSplit(false, step(FLastProducedPieces, Sender == FActions[pa_ProducedPlus]));
  else if (Sender == FActions[pa_DiscardedMinus] || Sender == FActions[pa_DiscardedPlus])
    SetSplit(true, step(FLastDiscardedPieces, Sender == FActions[pa_DiscardedPlus]));
  UpdateControls();
}

void TWorkOrderEditOperatorFrame::EditExit(QWidget* Sender) {
  if (FInUpdate) return;
  if (Sender == FLastProducedPiecesEdit || Sender == FLastDiscardedPiecesEdit) {
    // The parser gets 0 and FPiecesPerFile as its limits, and the accepted value is then narrowed
    // to the unsigned count.
    int64_t value = 0;
    const QString text = static_cast<QLineEdit*>(Sender)->text().trimmed();
    // A refused entry has shown its box; the counts stay.
    if (ParseScaledUnitsValueEx(unmdMM, text, QLatin1Char('L'), QStringLiteral("0"), QString::number(FPiecesPerFile), 0,
                                udtpDummy, value))
      SetSplit(Sender == FLastDiscardedPiecesEdit, static_cast<uint32_t>(value));
  }
  // Runs after a refused entry too, which puts the unchanged count back into the field in place of
  // the typed text.
  UpdateControls();
}

void TWorkOrderEditOperatorFrame::ButtonClick(QWidget* Sender) {
  if (Sender != FSaveButton || !IsValidWorkOrderFileIndex(FFileDataIndex)) return;
  TWorkOrderFileData& slot = FWorkOrderData.FileData[static_cast<size_t>(FFileDataIndex)];
  // Adds to the totals of earlier runs instead of replacing them: 20 produced so far and 6
  // confirmed now give 26.
  slot.ProducedPieces += FLastProducedPieces;
  slot.DiscardedPieces += FLastDiscardedPieces;
  FWorkOrderData.OperatorNotes = FOperatorNotesMemo->toPlainText();
  FSaved = true;
  // The page closes the dialog only if that dialog is its direct parent; under any other parent,
  // or none, the save is recorded in FSaved alone.
  if (auto* form = qobject_cast<QDialog*>(parentWidget())) form->done(QDialog::Accepted);
}
