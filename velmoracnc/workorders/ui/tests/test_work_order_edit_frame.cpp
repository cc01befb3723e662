// The edit page on its dialog: the order-code check while typing and on leaving the field, the counts through the
// shared value check, the requested-pieces multiple, and the file chooser over the G-code folder.
#include "WorkOrderPagesTestSupport.h"

#include "vxGCodeFileExtensions.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>

namespace {

class EditPage : public WorkOrderPages {
 protected:
  // The page on its dialog, in Add mode over a default record (or Data in Edit mode).
  TWorkOrderEditFrame& Open(TWorkOrderEditMode Mode = woem_Add, const TWorkOrderData* Data = nullptr) {
    // A second call replaces the dialog, and with it the page it owns, so a page reference from an
    // earlier Open must not be used afterwards. The dialog is not shown here; enabling and data
    // can be checked without that.
    Form = std::make_unique<QDialog>();
    Page = new TWorkOrderEditFrame(Form.get(), Manager, GCodeFolder);
    Page->SetEditMode(Mode);
    TWorkOrderData d;
    d.Init();
    Page->SetData(Data ? *Data : d);
    return *Page;
  }
  // setText() does not raise the signal that a finished edit does, so leaving the field is played
  // by calling EditExit. The checks that belong to leaving a field run there.
  void Type(QLineEdit* Edit, const QString& Text) {
    Edit->setText(Text);
    Page->EditExit(Edit);
  }
  void Touch(const QString& Name) {
    QFile f(GCodeFolder + "/" + Name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("G0 X0\n");
  }

  std::unique_ptr<QDialog> Form;
  TWorkOrderEditFrame* Page = nullptr;
};

TEST_F(EditPage, EmptyCodeDisablesEverythingAndAValidCodeEnablesAtOnce) {
  TWorkOrderEditFrame& page = Open();
  // A sample from each group of controls, with the first and the last file slot, all of which
  // depend on the order code.
  std::vector<QWidget*> editors = {page.JobOrderCodeEdit(),        page.MaterialCodeEdit(), page.OrderPriorityValue(),
                                   page.UseDeadlineDateCheckBox(), page.OrderNotesMemo(),   page.FileFolderButton(0),
                                   page.FileFolderButton(7),       page.AddButton()};
  for (QWidget* w : editors) EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
  EXPECT_EQ(page.AddButton()->text(), "Add");
  // Typed, not yet left: the 1 ms timer picks it up.
  page.OrderCodeEdit()->setText("N-1");
  // Runs the event loop for 20 ms, well over the timer's 1 ms; without it the new text would not
  // be noticed, as EditExit is not called here.
  QTest::qWait(20);
  for (QWidget* w : editors) EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
  // A slot without a name offers only its "..." button.
  EXPECT_FALSE(page.PiecesPerFileEdit(0)->isEnabled());
  EXPECT_FALSE(page.FileClearButton(0)->isEnabled());
}

TEST_F(EditPage, RefusedCodesShowTheirBoxes) {
  AddOrder("USED", wost_Draft);
  AddOrder("OLD", wost_Ready);
  // Archived through the manager, so the last case shows that a code stays taken after its order
  // has left the list.
  ASSERT_TRUE(Manager.Archive("OLD"));
  const struct {
    const char* Code;
    const char* Title;
    const char* Content;
  } cases[] = {
      {"   ", "Invalid empty Order Code field", "Order Code cannot be an empty string !"},
      {"a/b", "Invalid data format", "The entered value ' a/b ' is not in a valid data format !"},
      {"why?", "Invalid data format", "The entered value ' why? ' is not in a valid data format !"},
      {"..", "Invalid data format", "The entered value ' .. ' is not in a valid data format !"},
      {"USED", "Order Code already exists", "This Order Code already exists and cannot be used !"},
      {"OLD", "Order Code already exists", "This Order Code already exists and cannot be used !"},
  };
  TWorkOrderEditFrame& page = Open();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Code);
    // A new host for each case starts with no boxes, and its destructor puts the previous host
    // back before the next case.
    TAnsweringMessageHost host;
    Type(page.OrderCodeEdit(), c.Code);
    ASSERT_EQ(host.Errors.size(), 1u);
    EXPECT_EQ(host.Errors[0].Title, c.Title);
    EXPECT_EQ(host.Errors[0].Instruction, "Press OK button to continue");
    EXPECT_EQ(host.Errors[0].Content, c.Content);
    // A refused code does not reach the record, so the page stays locked as it was with an empty
    // code.
    EXPECT_EQ(page.Data().OrderCode, "");
    EXPECT_FALSE(page.AddButton()->isEnabled());
  }
  // Blanks around the code are cut off and the rest is accepted, whereas a code of blanks alone
  // counts as empty.
  Type(page.OrderCodeEdit(), "  fresh ");
  EXPECT_EQ(page.Data().OrderCode, "fresh");
  EXPECT_TRUE(page.AddButton()->isEnabled());
}

TEST_F(EditPage, CountsGoThroughTheSharedCheck) {
  TWorkOrderData d;
  d.Init();
  d.OrderCode = "E";
  d.FileData[0].FileName = "a.nc";
  TWorkOrderEditFrame& page = Open(woem_Edit, &d);
  TAnsweringMessageHost host;
  // The field accepts a calculation: 2*12 is stored as 24.
  Type(page.PiecesPerFileEdit(0), "2*12");
  EXPECT_EQ(page.Data().FileData[0].PiecesPerFile, 24u);
  // One value too small, one too large and one that is no number; each brings one box and leaves
  // the stored 1 in place.
  for (const char* refused : {"0", "1000000", "abc"}) {
    SCOPED_TRACE(refused);
    // The host lives through the whole loop, so the boxes are counted from here and not from zero.
    const size_t boxes = host.Errors.size();
    Type(page.RequestedPiecesEdit(0), refused);
    EXPECT_EQ(host.Errors.size(), boxes + 1);
    EXPECT_EQ(page.Data().FileData[0].RequestedPieces, 1u);
    EXPECT_EQ(page.RequestedPiecesEdit(0)->text(), "1");  // the stored value is shown again
  }
}

TEST_F(EditPage, RequestedPiecesMustBeAMultipleOfPiecesPerFile) {
  TWorkOrderData d;
  d.Init();
  d.OrderCode = "E";
  d.FileData[0].FileName = "a.nc";
  // A slot without a name is never checked.
  d.FileData[1].PiecesPerFile = 10;
  // 25 is no multiple of 10, so this slot would block the dialog for good if its empty name did
  // not exempt it.
  d.FileData[1].RequestedPieces = 25;
  TWorkOrderEditFrame& page = Open(woem_Edit, &d);
  TAnsweringMessageHost host;
  Type(page.PiecesPerFileEdit(0), "10");
  // 25 over 10 leaves 5, so the field turns red at once but no box appears; the box comes with the
  // button, as the single title below shows.
  Type(page.RequestedPiecesEdit(0), "25");
  EXPECT_TRUE(page.RequestedPiecesEdit(0)->styleSheet().contains("#FF0000"));
  // Neither Accepted (1) nor Rejected (0), so a value still at -1 proves that the dialog has not
  // finished.
  int result = -1;
  QObject::connect(Form.get(), &QDialog::finished, [&](int r) { result = r; });
  page.ButtonClick(page.AddButton());
  ASSERT_EQ(host.ErrorTitles(), QStringList{"Invalid Requested Pieces field"});
  EXPECT_EQ(host.Errors[0].Content,
            "Attention: One or more 'Requested Pieces' fields do not match the 'Pieces per File' multiple.\r\n\r\n"
            "Please ensure each 'Requested Pieces' amount is a multiple of its corresponding 'Pieces per File' to "
            "proceed.");
  EXPECT_EQ(result, -1);
  // 30 is 3 times 10: the red goes away and the same button now closes the dialog.
  Type(page.RequestedPiecesEdit(0), "30");
  EXPECT_FALSE(page.RequestedPiecesEdit(0)->styleSheet().contains("#FF0000"));
  page.ButtonClick(page.AddButton());
  EXPECT_EQ(result, QDialog::Accepted);
}

TEST_F(EditPage, StoredZeroPiecesPerFileIsShownInvalidAndNeverDivides) {
  TWorkOrderData d;
  d.Init();
  d.OrderCode = "E";
  // The zero is put directly into the record because the field itself would refuse it. Taking a
  // remainder by zero is undefined in C++, so the page has to treat this slot as invalid before it
  // divides 5 by 0.
  d.FileData[0] = {"a.nc", wofs_Closed, 0, 5, 0, 0};
  TWorkOrderEditFrame& page = Open(woem_Edit, &d);
  TAnsweringMessageHost host;
  EXPECT_TRUE(page.PiecesPerFileEdit(0)->styleSheet().contains("#FF0000"));
  EXPECT_TRUE(page.RequestedPiecesEdit(0)->styleSheet().contains("#FF0000"));
  // The stored zero blocks the dialog with the same box as a wrong multiple.
  page.ButtonClick(page.AddButton());
  EXPECT_EQ(host.ErrorTitles(), QStringList{"Invalid Requested Pieces field"});
}

TEST_F(EditPage, ClearingASlotKeepsItsCountsAndDisablesThem) {
  TWorkOrderData d;
  d.Init();
  d.OrderCode = "E";
  d.FileData[2] = {"c.nc", wofs_Closed, 3, 9, 0, 0};
  TWorkOrderEditFrame& page = Open(woem_Edit, &d);
  EXPECT_TRUE(page.PiecesPerFileEdit(2)->isEnabled());
  page.ButtonClick(page.FileClearButton(2));
  // Clearing removes the name alone. The counts 3 and 9 stay in the record but cannot be edited
  // until a new file is chosen, for which the folder button remains enabled.
  EXPECT_EQ(page.Data().FileData[2].FileName, "");
  EXPECT_EQ(page.Data().FileData[2].PiecesPerFile, 3u);
  EXPECT_EQ(page.Data().FileData[2].RequestedPieces, 9u);
  EXPECT_FALSE(page.PiecesPerFileEdit(2)->isEnabled());
  EXPECT_TRUE(page.FileFolderButton(2)->isEnabled());
}

TEST_F(EditPage, DeadlineOffKeepsItsValue) {
  TWorkOrderData d;
  d.Init();
  d.OrderCode = "E";
  d.UseDeadlineDateTime = true;
  d.DeadlineDateTime = At(kTenOClock);
  TWorkOrderEditFrame& page = Open(woem_Edit, &d);
  EXPECT_TRUE(page.DeadlineDateTimeEdit()->isEnabled());
  // Switching the deadline off changes the flag and locks the date field; the stored time is kept,
  // so it is still there if the deadline is switched on again.
  page.UseDeadlineDateCheckBox()->setChecked(false);
  EXPECT_FALSE(page.Data().UseDeadlineDateTime);
  EXPECT_FALSE(page.DeadlineDateTimeEdit()->isEnabled());
  EXPECT_EQ(page.Data().DeadlineDateTime.AsInt64, kTenOClock);
}

TEST_F(EditPage, ChooserListsMaskedFilesOnlyAndKeepsTheEarlierPick) {
  // Mixed upper and lower case shows that extensions are compared without regard to case; notes.md
  // and tool.exe must be left out.
  for (const char* name : {"b.gcode", "A.NC", "notes.md", "tool.exe", "x.Txt"}) Touch(name);
  // A folder whose name fits the mask: the chooser must list files, not everything that matches.
  ASSERT_TRUE(QDir().mkpath(GCodeFolder + "/folder.nc"));
  TWorkOrderEditFrame& page = Open();
  Type(page.OrderCodeEdit(), "N");

  page.ButtonClick(page.FileFolderButton(0));
  ASSERT_TRUE(page.FileSelectionShown());
  QStringList listed;
  for (int r = 0; r < page.FileTreeGrid()->rowCount(); ++r) listed << page.FileTreeGrid()->item(r, 0)->text().trimmed();
  // Sorted so that the comparison does not depend on the order in which the chooser lists the
  // files.
  listed.sort();
  EXPECT_EQ(listed, QStringList({"A.NC", "b.gcode", "x.Txt"}));
  // Nothing has been picked on this page yet, so there is no file that OK could put into the slot.
  EXPECT_FALSE(page.FileSelectOkButton()->isEnabled());
  // Finds the row by its text, as its position is not fixed. The search has no end check of its
  // own and relies on the comparison above for A.NC being listed.
  int row = 0;
  while (page.FileTreeGrid()->item(row, 0)->text().trimmed() != "A.NC") ++row;
  page.FileTreeGridClickCell(row);
  EXPECT_TRUE(page.FileSelectOkButton()->isEnabled());
  page.FileSelectOkButton()->click();
  EXPECT_FALSE(page.FileSelectionShown());
  EXPECT_EQ(page.Data().FileData[0].FileName, "A.NC");
  EXPECT_EQ(page.FileNameEdit(0)->text(), "A.NC");
  EXPECT_TRUE(page.PiecesPerFileEdit(0)->isEnabled());

  // A second opening: OK at once, and the earlier file goes into the new slot.
  page.ButtonClick(page.FileFolderButton(3));
  ASSERT_TRUE(page.FileSelectionShown());
  // The pick from the first opening is remembered by the page and not by the slot, so it can be
  // accepted for slot 3 without a click on a row.
  EXPECT_TRUE(page.FileSelectOkButton()->isEnabled());
  page.FileSelectOkButton()->click();
  EXPECT_EQ(page.Data().FileData[3].FileName, "A.NC");

  // Cancel leaves the slot alone; an empty folder opens nothing.
  page.ButtonClick(page.FileFolderButton(5));
  page.FileSelectCancelButton()->click();
  EXPECT_EQ(page.Data().FileData[5].FileName, "");
  // Changed before Open because the page is given the folder when it is created. The folder does
  // not exist, so there are no files to offer and the chooser stays hidden.
  GCodeFolder = FRoot.path() + "/none";
  TWorkOrderEditFrame& empty = Open();
  Type(empty.OrderCodeEdit(), "M");
  empty.ButtonClick(empty.FileFolderButton(0));
  EXPECT_FALSE(empty.FileSelectionShown());
}

// The chooser offers a file of every extension of the program's G-code list, and nothing else.
TEST_F(EditPage, ChooserOffersEveryGCodeExtension) {
  // Built from the program's own list, so an extension added there is tested without a change
  // here.
  QStringList expected;
  for (std::string_view extension : kGCodeFileExtensions) {
    // A string_view need not end in a zero character, so its length is passed along.
    const QString name = QStringLiteral("part.") + QString::fromLatin1(extension.data(), qsizetype(extension.size()));
    Touch(name);
    expected << name;
  }
  // Has a G-code extension in the middle but ends in .bak; the last extension decides, so it must
  // not be listed.
  Touch("part.ngc.bak");
  TWorkOrderEditFrame& page = Open();
  Type(page.OrderCodeEdit(), "N");
  page.ButtonClick(page.FileFolderButton(0));
  ASSERT_TRUE(page.FileSelectionShown());
  QStringList listed;
  for (int r = 0; r < page.FileTreeGrid()->rowCount(); ++r) listed << page.FileTreeGrid()->item(r, 0)->text().trimmed();
  listed.sort();
  // Both lists are sorted in the same way, since neither the extension list nor the grid promises
  // an order.
  expected.sort();
  EXPECT_EQ(listed, expected);
}

}  // namespace
