/*
 * Edits a copy of one work order, FData, and leaves storing it to the host. UpdateControls copies
 * FData into the widgets with FInUpdate set, so that their signals do not write back; EditExit and
 * the handlers of the boxes and the date carry input the other way. A timer checks the order code
 * while it is typed and enables the remaining fields accordingly. A second panel takes the place
 * of the form to choose a G-code file for the slot held in FFileNameToSelect. The host sets the
 * mode before the data, because SetData depends on it.
 */
#include "vxWorkOrderEditFrame.h"

#include "vxDialogUtils.h"
#include "vxGCodeFileExtensions.h"
#include "vxGNUGetTextUtils.h"
#include "vxSVGWorkOrderTrash.h"
#include "vxUnitsUtils.h"
#include "vxWorkOrderGrids.h"
#include "vxWorkOrderManager.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDialog>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int kPageWidth = 969;
constexpr int kPageHeight = 496;
constexpr int kChooserHeaderHeight = 29;
constexpr int kChooserRowHeight = 24;
// The limits of both piece fields, kept as text because the parser takes them so. The upper one
// fits easily into the 32 bits the value is stored in.
const char* const kMinCount = "1";
const char* const kMaxCount = "999999";

// Characters a folder name cannot hold (the code names the order's folder).
bool IsFileNameText(const QString& T) {
  // Control characters and these nine are refused: "A/12" fails, "A-12" passes. An empty text
  // passes as well, so callers test for that first.
  static const QString forbidden = QStringLiteral("\"*/:<>?\\|");
  for (QChar c : T)
    if (c.unicode() < 32 || forbidden.contains(c)) return false;
  // These two names stand for the current and the parent folder, so no folder can be created under
  // them.
  return T != QLatin1String(".") && T != QLatin1String("..");
}

// Replaces the widget's whole style sheet, so a widget coloured here must not carry another style
// of its own. The empty sheet brings back the normal colour.
void SetTextColor(QWidget* W, bool Red) { W->setStyleSheet(Red ? QStringLiteral("color: #FF0000;") : QString()); }

// A slot with a stored 0 pieces per file is invalid: it is never divided by.
bool RequestedMatches(const TWorkOrderFileData& F) {
  // With 4 pieces per file, 12 requested pieces match and 10 do not, as 2 are left over; 0
  // requested pieces match. The test for zero must stand first, since the remainder by zero is
  // undefined.
  return F.PiecesPerFile != 0 && F.RequestedPieces % F.PiecesPerFile == 0;
}

QLabel* Section(QWidget* Parent) {
  auto* l = new QLabel(Parent);
  l->setStyleSheet(QStringLiteral("background: #333333; color: white; font-weight: bold;"));
  l->setMinimumHeight(22);
  return l;
}

QString FileDateText(int64_t FileTime) {
  TAPIDateTime d;
  d.AsInt64 = FileTime;
  return d.GetAsString();
}

}  // namespace

TWorkOrderEditFrame::TWorkOrderEditFrame(QWidget* Owner, TWorkOrderManager& Manager, const QString& FilesFolder)
    : QWidget(Owner), FWorkOrderManager(Manager), FFileListPath(FilesFolder) {
  setObjectName(QStringLiteral("WorkOrderEditFrame"));
  // FData gets its defaults before any widget exists, because the handlers and UpdateControls read
  // and write it.
  FData.Init();
  resize(kPageWidth, kPageHeight);
  CreateControls();
  // The first item added to an empty combo box becomes current and signals it. Without the flag
  // the handler would write priority 0 into FData.
  FInUpdate = true;
  for (int32_t p = 0; p < WorkOrderPriorityCount; ++p) FOrderPriorityValue->addItem(WorkOrderPriorityText(p));
  FInUpdate = false;
  GNURetranslateManager().Add(this, [this](QObject*) { UpdateTexts(); });
  UpdateTexts();
  UpdateControls();
}

// The callback registered in the constructor captures this and must not outlive the frame.
TWorkOrderEditFrame::~TWorkOrderEditFrame() { GNURetranslateManager().Remove(this); }

// Creates both panels in one layout, of which one is visible at a time, and connects the widgets.
// Fields report to EditExit and most buttons to ButtonClick, each passing its own pointer, by
// which those methods find the field or slot.
void TWorkOrderEditFrame::CreateControls() {
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(8, 8, 8, 8);
  FEditPanel = new QWidget(this);
  FEditPanel->setObjectName(QStringLiteral("EditPanel"));
  root->addWidget(FEditPanel);
  auto* edit = new QGridLayout(FEditPanel);
  edit->setContentsMargins(0, 0, 0, 0);
  edit->setHorizontalSpacing(6);
  edit->setVerticalSpacing(4);

  // General (left).
  auto* general = new QGridLayout;
  FGeneralLabel = Section(FEditPanel);
  general->addWidget(FGeneralLabel, 0, 0, 1, 2);
  const char* codeCaptions[] = {"Order Code", "Job Order Code", "Customer Code", "Item Code", "Material Code"};
  const char* codeNames[] = {"OrderCodeEdit", "JobOrderCodeEdit", "CustomerCodeEdit", "ItemCodeEdit",
                             "MaterialCodeEdit"};
  // The first field is the order code, kept apart because it is validated and can be locked. The
  // other four move down by one, so "Item Code" at 3 becomes FCodeEdits[2]; UpdateControls and
  // EditExit list their strings in this same order.
  for (int i = 0; i < 5; ++i) {
    FCodeLabels[static_cast<size_t>(i)] = new QLabel(_(codeCaptions[i]), FEditPanel);
    auto* e = new QLineEdit(FEditPanel);
    e->setObjectName(QLatin1String(codeNames[i]));
    if (i == 0)
      FOrderCodeEdit = e;
    else
      FCodeEdits[static_cast<size_t>(i - 1)] = e;
    general->addWidget(FCodeLabels[static_cast<size_t>(i)], i + 1, 0);
    general->addWidget(e, i + 1, 1);
    // The signal comes with the Enter key or the loss of focus, so FData does not change with each
    // key.
    connect(e, &QLineEdit::editingFinished, this, [this, e] { EditExit(e); });
  }
  FOrderPriorityLabel = new QLabel(_("Priority"), FEditPanel);
  FOrderPriorityValue = new QComboBox(FEditPanel);
  FOrderPriorityValue->setObjectName(QStringLiteral("OrderPriorityValue"));
  general->addWidget(FOrderPriorityLabel, 6, 0);
  general->addWidget(FOrderPriorityValue, 6, 1);
  connect(FOrderPriorityValue, &QComboBox::currentIndexChanged, this, [this](int Index) {
    // Index is -1 when UpdateControls meets a priority outside the list; the stored value then
    // stays as it is.
    if (FInUpdate || Index < 0 || Index >= WorkOrderPriorityCount) return;
    FData.OrderPriority = static_cast<TWorkOrderPriority>(Index);
  });
  FUseDeadlineDateCheckBox = new QCheckBox(_("Enable the Deadline Date"), FEditPanel);
  FUseDeadlineDateCheckBox->setObjectName(QStringLiteral("UseDeadlineDateCheckBox"));
  general->addWidget(FUseDeadlineDateCheckBox, 7, 0, 1, 2);
  connect(FUseDeadlineDateCheckBox, &QCheckBox::toggled, this, [this](bool On) {
    // The signal also comes when UpdateControls sets the box, and handling it then would start
    // UpdateControls again from within itself.
    if (FInUpdate) return;
    FData.UseDeadlineDateTime = On;
    UpdateControls();
  });
  FDeadlineDateTimeLabel = new QLabel(_("Deadline Date"), FEditPanel);
  FDeadlineDateTimeEdit = new QDateTimeEdit(FEditPanel);
  FDeadlineDateTimeEdit->setObjectName(QStringLiteral("DeadlineDateTimeEdit"));
  FDeadlineDateTimeEdit->setCalendarPopup(true);
  FDeadlineDateTimeEdit->setDisplayFormat(QStringLiteral("  dd/MM/yyyy hh:mm"));
  general->addWidget(FDeadlineDateTimeLabel, 8, 0);
  general->addWidget(FDeadlineDateTimeEdit, 8, 1);
  connect(FDeadlineDateTimeEdit, &QDateTimeEdit::dateTimeChanged, this, [this](const QDateTime& Value) {
    if (FInUpdate) return;
    // The picker's value is stored as a file time; EnableEditControls makes the way back to local
    // time.
    FData.DeadlineDateTime.AsInt64 = QDateTimeToFileTime(Value);
  });
  general->setRowStretch(9, 1);
  edit->addLayout(general, 0, 0);

  // Files (middle).
  auto* files = new QGridLayout;
  FFileNameLabel = Section(FEditPanel);
  FPiecesPerFileLabel = Section(FEditPanel);
  FRequestedPiecesLabel = Section(FEditPanel);
  files->addWidget(FFileNameLabel, 0, 0, 1, 4);
  files->addWidget(FPiecesPerFileLabel, 0, 4);
  files->addWidget(FRequestedPiecesLabel, 0, 5);
  const QIcon trash = WorkOrderTrashIcon();
  // Slots count from 0, while grid rows, labels and object names count from 1, as row 0 holds the
  // captions.
  for (int s = 0; s < WorkOrderFileSlots; ++s) {
    TSlotControls& c = FSlots[static_cast<size_t>(s)];
    // Two digits with a leading zero: slot 0 gives "01" and so the name "FileName01Edit".
    const QString n = QStringLiteral("%1").arg(s + 1, 2, 10, QLatin1Char('0'));
    c.Label = new QLabel(QString::number(s + 1), FEditPanel);
    c.Label->setObjectName(QStringLiteral("FileName%1Label").arg(n));
    c.FileName = new QLineEdit(FEditPanel);
    c.FileName->setObjectName(QStringLiteral("FileName%1Edit").arg(n));
    // A file name enters a slot through the chooser and cannot be typed.
    c.FileName->setReadOnly(true);
    c.Folder = new QToolButton(FEditPanel);
    c.Folder->setObjectName(QStringLiteral("FileName%1FolderButton").arg(n));
    c.Folder->setText(QStringLiteral("..."));
    c.Clear = new QToolButton(FEditPanel);
    c.Clear->setObjectName(QStringLiteral("FileName%1ClearButton").arg(n));
    c.Clear->setIcon(trash);
    c.PiecesPerFile = new QLineEdit(FEditPanel);
    c.PiecesPerFile->setObjectName(QStringLiteral("PiecesPerFile%1Edit").arg(n));
    c.RequestedPieces = new QLineEdit(FEditPanel);
    c.RequestedPieces->setObjectName(QStringLiteral("RequestedPieces%1Edit").arg(n));
    files->addWidget(c.Label, s + 1, 0);
    files->addWidget(c.FileName, s + 1, 1);
    files->addWidget(c.Folder, s + 1, 2);
    files->addWidget(c.Clear, s + 1, 3);
    files->addWidget(c.PiecesPerFile, s + 1, 4);
    files->addWidget(c.RequestedPieces, s + 1, 5);
    for (QToolButton* b : {c.Folder, c.Clear}) connect(b, &QToolButton::clicked, this, [this, b] { ButtonClick(b); });
    for (QLineEdit* e : {c.PiecesPerFile, c.RequestedPieces})
      connect(e, &QLineEdit::editingFinished, this, [this, e] { EditExit(e); });
  }
  files->setColumnStretch(1, 1);
  files->setRowStretch(WorkOrderFileSlots + 1, 1);
  edit->addLayout(files, 0, 1);
  edit->setColumnStretch(1, 1);

  // Notes (bottom).
  FOrderNotesLabel = Section(FEditPanel);
  edit->addWidget(FOrderNotesLabel, 1, 0, 1, 2);
  FOrderNotesMemo = new QPlainTextEdit(FEditPanel);
  FOrderNotesMemo->setObjectName(QStringLiteral("OrderNotesMemo"));
  // A plain text edit has no editingFinished signal, so eventFilter watches for its loss of focus
  // instead.
  FOrderNotesMemo->installEventFilter(this);
  edit->addWidget(FOrderNotesMemo, 2, 0, 1, 2);

  auto* buttons = new QHBoxLayout;
  FDraftReadOnlyCheckBox = new QCheckBox(_("Draft Visible but Not Editable by Machine Operator"), FEditPanel);
  FDraftReadOnlyCheckBox->setObjectName(QStringLiteral("DraftReadOnlyCheckBox"));
  FDraftReadOnlyCheckBox->hide();
  connect(FDraftReadOnlyCheckBox, &QCheckBox::toggled, this, [this](bool On) {
    if (!FInUpdate) FData.OrderLocked = On;
  });
  buttons->addWidget(FDraftReadOnlyCheckBox);
  buttons->addStretch(1);
  FAddButton = new QPushButton(FEditPanel);
  FAddButton->setObjectName(QStringLiteral("AddButton"));
  FCancelButton = new QPushButton(FEditPanel);
  FCancelButton->setObjectName(QStringLiteral("CancelButton"));
  for (QPushButton* b : {FAddButton, FCancelButton}) {
    b->setMinimumSize(120, 34);
    // In a dialog, an auto-default button can be pressed by the Enter key in a line edit; here
    // Enter should only finish the field.
    b->setAutoDefault(false);
    connect(b, &QPushButton::clicked, this, [this, b] { ButtonClick(b); });
    buttons->addWidget(b);
  }
  edit->addLayout(buttons, 3, 0, 1, 2);

  // The file chooser.
  FFileSelectPanel = new QWidget(this);
  FFileSelectPanel->setObjectName(QStringLiteral("FileSelectPanel"));
  FFileSelectPanel->hide();
  root->addWidget(FFileSelectPanel);
  auto* chooser = new QVBoxLayout(FFileSelectPanel);
  chooser->setContentsMargins(0, 0, 0, 0);
  FFileTreeGrid = new QTableWidget(0, 3, FFileSelectPanel);
  FFileTreeGrid->setObjectName(QStringLiteral("FileTreeGrid"));
  FFileTreeGrid->verticalHeader()->hide();
  FFileTreeGrid->verticalHeader()->setDefaultSectionSize(kChooserRowHeight);
  FFileTreeGrid->horizontalHeader()->setFixedHeight(kChooserHeaderHeight);
  FFileTreeGrid->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
  FFileTreeGrid->setColumnWidth(1, 90);
  FFileTreeGrid->setColumnWidth(2, 120);
  FFileTreeGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
  FFileTreeGrid->setSelectionMode(QAbstractItemView::SingleSelection);
  FFileTreeGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  FFileTreeGrid->setAlternatingRowColors(true);
  FFileTreeGrid->setStyleSheet(QStringLiteral(
      "QTableWidget { gridline-color: #D4D4D4; border: 1px solid #D4D4D4; background: white;"
      " alternate-background-color: #F6F6F6; selection-background-color: #F6DCC6; selection-color: black; }"
      "QHeaderView::section { background: #333333; color: white; border: 0px; border-right: 1px solid #D4D4D4; }"));
  // The cell's column does not matter, since a click stands for the whole row.
  connect(FFileTreeGrid, &QTableWidget::cellClicked, this, [this](int Row, int) { FileTreeGridClickCell(Row); });
  connect(FFileTreeGrid, &QTableWidget::cellDoubleClicked, this,
          [this](int Row, int) { FileTreeGridDblClickCell(Row); });
  chooser->addWidget(FFileTreeGrid, 1);
  auto* chooserButtons = new QHBoxLayout;
  FFileVisibilitySizeButton = new QPushButton(FFileSelectPanel);
  FFileVisibilitySizeButton->setObjectName(QStringLiteral("FileVisibilitySizeButton"));
  FFileVisibilityDateButton = new QPushButton(FFileSelectPanel);
  FFileVisibilityDateButton->setObjectName(QStringLiteral("FileVisibilityDateButton"));
  FFileSelectOkButton = new QPushButton(FFileSelectPanel);
  FFileSelectOkButton->setObjectName(QStringLiteral("FileSelectOkButton"));
  FFileSelectCancelButton = new QPushButton(FFileSelectPanel);
  FFileSelectCancelButton->setObjectName(QStringLiteral("FileSelectCancelButton"));
  chooserButtons->addWidget(FFileVisibilitySizeButton);
  chooserButtons->addWidget(FFileVisibilityDateButton);
  chooserButtons->addStretch(1);
  chooserButtons->addWidget(FFileSelectOkButton);
  chooserButtons->addWidget(FFileSelectCancelButton);
  chooser->addLayout(chooserButtons);
  // Size is column 1 and date column 2; each button turns its column on or off.
  connect(FFileVisibilitySizeButton, &QPushButton::clicked, this,
          [this] { FFileTreeGrid->setColumnHidden(1, !FFileTreeGrid->isColumnHidden(1)); });
  connect(FFileVisibilityDateButton, &QPushButton::clicked, this,
          [this] { FFileTreeGrid->setColumnHidden(2, !FFileTreeGrid->isColumnHidden(2)); });
  connect(FFileSelectOkButton, &QPushButton::clicked, this, [this] {
    // The chooser stays open if no valid slot number is set.
    if (AssignSelectedFile(FFileSelected)) ShowFileSelection(false);
  });
  connect(FFileSelectCancelButton, &QPushButton::clicked, this, [this] { ShowFileSelection(false); });

  FUpdateTimer = new QTimer(this);
  // The tick is as short as a whole number of milliseconds allows, so the check follows typing at
  // once, long before editingFinished. The work done per tick must therefore stay small.
  FUpdateTimer->setInterval(1);
  connect(FUpdateTimer, &QTimer::timeout, this, &TWorkOrderEditFrame::UpdateTimerTimer);
  FUpdateTimer->start();
}

void TWorkOrderEditFrame::UpdateTexts() {
  FGeneralLabel->setText(QLatin1Char(' ') + _("General") + QLatin1Char(' '));
  FFileNameLabel->setText(QLatin1Char(' ') + _("File Name") + QLatin1Char(' '));
  FPiecesPerFileLabel->setText(QLatin1Char(' ') + _("Pieces per File") + QLatin1Char(' '));
  FRequestedPiecesLabel->setText(QLatin1Char(' ') + _("Requested Pieces") + QLatin1Char(' '));
  FOrderNotesLabel->setText(QLatin1Char(' ') + _("Order Notes") + QLatin1Char(' '));
  // This creates the header items, so the alignment of the first one can only be set afterwards
  // and is set again after each change of texts.
  FFileTreeGrid->setHorizontalHeaderLabels({_("File Name"), _("Size"), _("Date")});
  FFileTreeGrid->horizontalHeaderItem(0)->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  FFileVisibilitySizeButton->setText(_("Size"));
  FFileVisibilityDateButton->setText(_("Date"));
  FFileSelectOkButton->setText(_("OK"));
  FFileSelectCancelButton->setText(_("Cancel"));
}

// The order code can be typed only while adding; an existing order keeps its code.
void TWorkOrderEditFrame::SetEditMode(TWorkOrderEditMode Value) {
  FEditMode = Value;
  FOrderCodeEdit->setEnabled(Value == woem_Add);
  UpdateControls();
}

void TWorkOrderEditFrame::SetData(const TWorkOrderData& Value) {
  FData = Value;
  // A new order starts with the present moment as its deadline, whatever Value holds. The mode
  // must already be set at this point.
  if (FEditMode == woem_Add) FData.DeadlineDateTime = WorkOrderNow();
  UpdateControls();
}

// Brings every field in line with FData, and so also undoes input that was refused, because the
// old value is still in FData.
void TWorkOrderEditFrame::UpdateControls() {
  // Setting a check box, combo box or date signals a change just as the operator's input does; the
  // flag makes the handlers ignore it.
  FInUpdate = true;
  FOrderCodeEdit->setText(FData.OrderCode);
  const QString* codes[] = {&FData.JobOrderCode, &FData.CustomerCode, &FData.ItemCode, &FData.MaterialCode};
  for (size_t i = 0; i < FCodeEdits.size(); ++i) FCodeEdits[i]->setText(*codes[i]);
  // Setting the text would move the cursor to the start and drop the undo history, so equal text
  // is left alone.
  if (FOrderNotesMemo->toPlainText() != FData.OrderNotes) FOrderNotesMemo->setPlainText(FData.OrderNotes);
  // A priority outside the list selects nothing.
  FOrderPriorityValue->setCurrentIndex(FData.OrderPriority < WorkOrderPriorityCount ? FData.OrderPriority : -1);
  FUseDeadlineDateCheckBox->setChecked(FData.UseDeadlineDateTime);
  for (size_t s = 0; s < FSlots.size(); ++s) {
    const TWorkOrderFileData& f = FData.FileData[s];
    TSlotControls& c = FSlots[s];
    // A blank name marks the slot as empty. Its counts may still be in FData but are not shown.
    const QString name = f.FileName.trimmed();
    if (!name.isEmpty()) {
      c.FileName->setText(name);
      c.PiecesPerFile->setText(QString::number(f.PiecesPerFile));
      c.RequestedPieces->setText(QString::number(f.RequestedPieces));
      // With 0 pieces per file both fields turn red, since RequestedMatches fails too; with 4 per
      // file and 10 requested only the second does.
      SetTextColor(c.PiecesPerFile, f.PiecesPerFile == 0);
      SetTextColor(c.RequestedPieces, !RequestedMatches(f));
    } else {
      for (QLineEdit* e : {c.FileName, c.PiecesPerFile, c.RequestedPieces}) {
        e->clear();
        SetTextColor(e, false);
      }
    }
  }
  FDraftReadOnlyCheckBox->setChecked(FData.OrderLocked);
  FAddButton->setText(FEditMode == woem_Add ? _("Add") : _("Save"));
  FCancelButton->setText(_("Cancel"));
  FInUpdate = false;
  // Sets the enabled states now, without waiting for the next tick. FInUpdate is already off, but
  // EnableEditControls raises it again for its own change of the date.
  UpdateTimerTimer();
}

void TWorkOrderEditFrame::UpdateTimerTimer() {
  bool acceptable = true;
  // Outside add mode the code is accepted unchecked: the edited order already exists, so the
  // duplicate test would refuse its own code.
  if (FEditMode == woem_Add) {
    const QString t = FOrderCodeEdit->text().trimmed();
    // The same three tests as in ValidateOrderCode, but without messages, as they run while the
    // operator types. The text comes from the field, because FData gets the code only after
    // validation.
    acceptable = !t.isEmpty() && IsFileNameText(t) && !FWorkOrderManager.ExistOrderCode(t);
  }
  SetTextColor(FOrderCodeEdit, !acceptable);
  EnableEditControls(acceptable);
  FAddButton->setEnabled(acceptable);
  FFileSelectOkButton->setEnabled(!FFileSelected.isEmpty());
}

void TWorkOrderEditFrame::EnableEditControls(bool E) {
  // Starts at 1, so the label of the order code stays enabled; that field must remain usable for a
  // refused code to be corrected.
  for (size_t i = 1; i < FCodeLabels.size(); ++i) FCodeLabels[i]->setEnabled(E);
  for (QLineEdit* e : FCodeEdits) e->setEnabled(E);
  FOrderPriorityLabel->setEnabled(E);
  FOrderPriorityValue->setEnabled(E);
  FUseDeadlineDateCheckBox->setEnabled(E);
  // The date follows the stored flag, which the check box writes into FData before it calls
  // UpdateControls.
  const bool deadline = E && FData.UseDeadlineDateTime;
  FDeadlineDateTimeLabel->setEnabled(deadline);
  FDeadlineDateTimeEdit->setEnabled(deadline);
  // A picker cannot take a format without fields: a disabled deadline is shown blank by drawing its text clear.
  FDeadlineDateTimeEdit->setStyleSheet(deadline ? QString() : QStringLiteral("QDateTimeEdit { color: transparent; }"));
  // The former value is put back, not simply false, so that a call made during an update does not
  // end it early.
  const bool wasInUpdate = FInUpdate;
  FInUpdate = true;
  const QDateTime local = FileTimeToQDateTime(FData.DeadlineDateTime.AsInt64).toLocalTime();
  // This runs on every tick, so the picker is written only when its value differs; otherwise it
  // would disturb the operator's typing.
  if (local.isValid() && FDeadlineDateTimeEdit->dateTime() != local) FDeadlineDateTimeEdit->setDateTime(local);
  FInUpdate = wasInUpdate;
  for (size_t s = 0; s < FSlots.size(); ++s) {
    // The name, clear button and counts need a file to refer to. The folder button is left out of
    // this rule, as it is how an empty slot gets its file.
    const bool named = !FData.FileData[s].FileName.trimmed().isEmpty();
    TSlotControls& c = FSlots[s];
    for (QWidget* w :
         {static_cast<QWidget*>(c.Label), static_cast<QWidget*>(c.FileName), static_cast<QWidget*>(c.Clear),
          static_cast<QWidget*>(c.PiecesPerFile), static_cast<QWidget*>(c.RequestedPieces)})
      w->setEnabled(E && named);
    c.Folder->setEnabled(E);
  }
  FOrderNotesLabel->setEnabled(E);
  FOrderNotesMemo->setEnabled(E);
}

bool TWorkOrderEditFrame::eventFilter(QObject* Watched, QEvent* Event) {
  // The event is only observed and then passed on, so the memo still handles its loss of focus
  // itself.
  if (Watched == FOrderNotesMemo && Event->type() == QEvent::FocusOut) EditExit(FOrderNotesMemo);
  return QWidget::eventFilter(Watched, Event);
}

// Takes the content of the field just left into FData and then redraws the form from it. Input
// that is refused never reaches FData, so the redraw puts the former value back.
void TWorkOrderEditFrame::EditExit(QWidget* Sender) {
  if (FInUpdate) return;
  if (Sender == FOrderCodeEdit) {
    // The result is not needed: on failure FData keeps its old code, which UpdateControls shows
    // again.
    ValidateOrderCode(FOrderCodeEdit->text());
  } else if (Sender == FOrderNotesMemo) {
    FData.OrderNotes = FOrderNotesMemo->toPlainText();
  } else {
    QString* codes[] = {&FData.JobOrderCode, &FData.CustomerCode, &FData.ItemCode, &FData.MaterialCode};
    for (size_t i = 0; i < FCodeEdits.size(); ++i)
      if (Sender == FCodeEdits[i]) *codes[i] = FCodeEdits[i]->text().trimmed();
    // Finds the slot by comparing pointers; when Sender is one of the code fields, no slot matches
    // and the loop does nothing.
    for (size_t s = 0; s < FSlots.size(); ++s) {
      TSlotControls& c = FSlots[s];
      if (Sender != c.PiecesPerFile && Sender != c.RequestedPieces) continue;
      int64_t value = 0;
      const QString text = static_cast<QLineEdit*>(Sender)->text();
      // Text that does not parse leaves the stored count alone. Leaving the loop is enough,
      // because the one matching slot has been found.
      if (!ParseScaledUnitsValueEx(unmdMM, text, QLatin1Char('L'), QLatin1String(kMinCount), QLatin1String(kMaxCount),
                                   0, udtpDummy, value))
        break;
      TWorkOrderFileData& f = FData.FileData[s];
      (Sender == c.PiecesPerFile ? f.PiecesPerFile : f.RequestedPieces) = static_cast<uint32_t>(value);
    }
  }
  UpdateControls();
}

// Checks a code when its field is left and explains a refusal in a message box. FData.OrderCode is
// written only after all three tests, trimmed of outer spaces, so " A12 " is stored as "A12".
bool TWorkOrderEditFrame::ValidateOrderCode(const QString& Text) {
  const QString t = Text.trimmed();
  const QString instruction = _("Press OK button to continue");
  // Emptiness is tested first, because IsFileNameText would accept an empty text.
  if (t.isEmpty()) {
    ShowErrorMessage(_("Invalid empty Order Code field"), instruction, _("Order Code cannot be an empty string !"),
                     QString());
    return false;
  }
  if (!IsFileNameText(t)) {
    ShowErrorMessage(_("Invalid data format"), instruction,
                     _("The entered value ' %s ' is not in a valid data format !").replace(QLatin1String("%s"), Text),
                     QString());
    return false;
  }
  if (FWorkOrderManager.ExistOrderCode(t)) {
    ShowErrorMessage(_("Order Code already exists"), instruction,
                     _("This Order Code already exists and cannot be used !"), QString());
    return false;
  }
  FData.OrderCode = t;
  return true;
}

// Slots without a file name are passed over, so counts left behind by a cleared slot do not block
// the order; an order without files passes.
bool TWorkOrderEditFrame::CheckRequestedPieces() const {
  for (const TWorkOrderFileData& f : FData.FileData)
    if (!f.FileName.trimmed().isEmpty() && !RequestedMatches(f)) return false;
  return true;
}

void TWorkOrderEditFrame::SetModalResult(int Result) {
  // Works only if the dialog is the frame's direct parent; under any other parent nothing happens.
  if (auto* form = qobject_cast<QDialog*>(parentWidget())) form->done(Result);
}

void TWorkOrderEditFrame::ButtonClick(QWidget* Sender) {
  if (FInUpdate) return;
  if (Sender == FAddButton) {
    // A mismatch keeps the dialog open with its input, and the fields concerned are already red.
    if (CheckRequestedPieces()) {
      SetModalResult(QDialog::Accepted);
    } else {
      ShowErrorMessage(_("Invalid Requested Pieces field"), _("Press OK button to continue"),
                       _("Attention: One or more 'Requested Pieces' fields do not match the 'Pieces per File' "
                         "multiple.") +
                           QStringLiteral("\r\n\r\n") +
                           _("Please ensure each 'Requested Pieces' amount is a multiple of its corresponding 'Pieces "
                             "per File' to proceed."),
                       QString());
    }
    return;
  }
  if (Sender == FCancelButton) {
    SetModalResult(QDialog::Rejected);
    return;
  }
  for (size_t s = 0; s < FSlots.size(); ++s) {
    if (Sender == FSlots[s].Folder) {
      // The slot number is stored counting from 1, so the third folder button sets 3.
      FFileNameToSelect = static_cast<int32_t>(s) + 1;
      ShowFileSelection(true);
    } else if (Sender == FSlots[s].Clear) {
      // Only the name goes. The counts stay in FData and appear again when another file is chosen
      // for the slot.
      FData.FileData[s].FileName.clear();
      UpdateControls();
    }
  }
}

// Asks whether the panel would be visible if the frame were. A plain visibility test would give
// false whenever the frame itself is hidden.
bool TWorkOrderEditFrame::FileSelectionShown() const { return FFileSelectPanel->isVisibleTo(this); }

void TWorkOrderEditFrame::ShowFileSelection(bool Show) {
  if (Show) {
    // A second request while the chooser is open does not reload the list. If the listing is
    // empty, the form simply stays in view.
    if (FileSelectionShown() || !LoadFileList()) return;
    FEditPanel->hide();
    FFileSelectPanel->show();
    UpdateTimerTimer();
  } else if (FileSelectionShown()) {
    FFileSelectPanel->hide();
    FEditPanel->show();
    // Brings a newly assigned file name into the form; after Cancel it only redraws what was
    // there.
    UpdateControls();
  }
}

bool TWorkOrderEditFrame::LoadFileList() {
  FFileList.clear();
  const TWorkOrderFileInfoArray listing =
      TWorkOrderManager::GetFileList(FFileListPath, FFileListArgPath, GCodeFileMasks());
  // Only files are kept; other entries of the listing are left out of the chooser.
  for (const TWorkOrderFileInfo& e : listing)
    if (e.FileType == woft_File) FFileList.push_back(e);
  FFileTreeGrid->clearContents();
  FFileTreeGrid->setRowCount(static_cast<int>(FFileList.size()));
  // Row r shows FFileList[r], and the click handlers rely on that, so the table must not be sorted
  // or rearranged on its own.
  for (int r = 0; r < static_cast<int>(FFileList.size()); ++r) {
    const TWorkOrderFileInfo& e = FFileList[static_cast<size_t>(r)];
    // The spaces are only a margin in the cell; the name itself is always taken from FFileList.
    auto* name = new QTableWidgetItem(QStringLiteral("  ") + e.FileName);
    auto* size = new QTableWidgetItem(QString::number(e.FileSize) + QStringLiteral("  "));
    size->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* date = new QTableWidgetItem(FileDateText(e.FileLastWriteTime));
    date->setTextAlignment(Qt::AlignCenter);
    // The table takes ownership of the items and deletes them when the rows are cleared.
    FFileTreeGrid->setItem(r, 0, name);
    FFileTreeGrid->setItem(r, 1, size);
    FFileTreeGrid->setItem(r, 2, date);
  }
  return !listing.empty();
}

void TWorkOrderEditFrame::FileTreeGridClickCell(int Row) {
  // The row is checked against the list, which is what gets indexed, and not against the table.
  if (Row < 0 || Row >= static_cast<int>(FFileList.size())) return;
  FFileSelected = FFileList[static_cast<size_t>(Row)].FileName;
  UpdateTimerTimer();
}

void TWorkOrderEditFrame::FileTreeGridDblClickCell(int Row) {
  FileTreeGridClickCell(Row);
  // The row is tested again because the first call ignores a bad row silently; without this, a
  // name chosen by an earlier click would be assigned.
  if (Row >= 0 && Row < static_cast<int>(FFileList.size()) && AssignSelectedFile(FFileSelected))
    ShowFileSelection(false);
}

// Writes the name into the slot remembered by ButtonClick, turning its number into an index: 3
// means FileData[2]. A number outside the slots changes nothing and returns false. Only FData
// changes here; closing the chooser redraws the form.
bool TWorkOrderEditFrame::AssignSelectedFile(const QString& Name) {
  if (FFileNameToSelect < 1 || FFileNameToSelect > WorkOrderFileSlots) return false;
  FData.FileData[static_cast<size_t>(FFileNameToSelect - 1)].FileName = Name;
  return true;
}
