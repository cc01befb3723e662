// The tools library editor over a library of its own: typed ids and slots with their boxes, units, sorting, the
// empty library, the parameter edits of every tool type, and import and export through files.
#include <gtest/gtest.h>

#include "MachineTestSupport.h"
#include "ToolsUiTestSupport.h"
#include "vxControllerSettings.h"
#include "vxNGCTools.h"
#include "vxToolsLibraryFields.h"
#include "vxToolsLibraryFrame.h"
#include "vxToolsLibraryModel.h"
#include "vxToolsLibraryView.h"
#include "vxToolsTableView.h"
#include "vxUnitsUtils.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QRegularExpression>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QToolButton>
#include <QXmlStreamReader>

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>

namespace {

using Model = TToolsLibraryModel;

// Tools (id, slot): 1 in 1, 2 in 2, 3 without slot.
std::unique_ptr<TNGCTools> ThreeTools() {
  // Add returns the row of the new tool, and the setters take that row, not the tool id. The rows
  // therefore run 0, 1, 2 for ids 1, 2, 3, which is the numbering the tests below use.
  auto tools = std::make_unique<TNGCTools>();
  for (auto [id, slot] : std::initializer_list<std::pair<int, int>>{{1, 1}, {2, 2}, {3, 0}}) {
    const int32_t i = tools->Add();
    tools->SetToolID(i, id);
    tools->SetSlotID(i, slot);
  }
  return tools;
}

// Both values have to be non-zero for the slot column to work. The tests type slots with (1, 1),
// while (0, 1) and (1, 0) each turn the column off.
std::unique_ptr<TControllerSettings> SlotSettings(int ToolChangeType, int EnableSlotID) {
  auto settings = std::make_unique<TControllerSettings>();
  settings->SetValueByName(QStringLiteral("ToolChangeType"), ToolChangeType);
  settings->SetValueByName(QStringLiteral("EnableSlotID"), EnableSlotID);
  return settings;
}

// Base of the editor tests. Edits go through the model and the parameter edits, results are read
// back from the TNGCTools the frame was built on, and Boxes holds the message boxes that came up
// meanwhile.
class ToolsLibrary : public ::testing::Test {
 protected:
  void SetUp() override { ToolsUiApp(); }
  // The units provider is global and outlives a test, so a test that switched to inches would
  // otherwise change the lengths the next ones read.
  void TearDown() override { SetUnitsModeProvider(nullptr); }
  QString Cell(TToolsLibraryFrame& f, int Row, int Column) {
    return f.Model()->data(f.Model()->index(Row, Column)).toString();
  }
  // The result of setData is dropped here. A refusal shows up in the boxes and in the unchanged
  // library value instead.
  void Type(TToolsLibraryFrame& f, int Row, int Column, const QString& Text) {
    f.Model()->setData(f.Model()->index(Row, Column), Text);
  }
  mmtest::ScriptedBoxes Boxes;
};

// Covers ids and slots that are out of range, already used, the row's own, not a number, or padded
// with blanks. "abc" is dropped without a box, the row's own id 1 does not count as a duplicate,
// and " 7 " is stored as 7.
TEST_F(ToolsLibrary, TypedIdsAreCheckedWithTheirBoxes) {
  const QString details = QStringLiteral("Valid data range is from 0 to 9999.");
  // The doubled backslash puts a backslash and the letter n into the expected text, not a line
  // break, and the comparison is exact.
  const QString toolUsed = QStringLiteral(
      "Tool values between 1 to 9999 must be unique in library.\\nTool value 0 can "
      "be used many times to disable the tools.");
  const QString slotUsed = QStringLiteral(
      "Slot values between 1 to 9999 must be unique in library.\\nSlot value 0 can "
      "be used many times to disable the slots.");
  struct Case {
    const char* typed;
    int row;
    int column;
    const char* title;  // nullptr: no box
    QString content;
    QString details;
    int toolId;  // the row's tool id and slot afterwards
    int slotId;
  } cases[] = {
      {"-1", 0, Model::colToolID, "Entered value out of bounds", "The entered value ' -1 ' is out of bounds !", details,
       1, 1},
      {"10000", 0, Model::colToolID, "Entered value out of bounds", "The entered value ' 10000 ' is out of bounds !",
       details, 1, 1},
      {"2", 0, Model::colToolID, "Entered value already used", "The entered tool value ' 2 ' is already used !",
       toolUsed, 1, 1},
      {"1", 0, Model::colToolID, nullptr, {}, {}, 1, 1},
      {"abc", 0, Model::colToolID, nullptr, {}, {}, 1, 1},
      {" 7 ", 0, Model::colToolID, nullptr, {}, {}, 7, 1},
      {"2", 0, Model::colSlotID, "Entered value already used", "The entered slot value ' 2 ' is already used !",
       slotUsed, 1, 1},
      {"10000", 0, Model::colSlotID, "Entered value out of bounds", "The entered value ' 10000 ' is out of bounds !",
       details, 1, 1},
      {"9", 2, Model::colSlotID, nullptr, {}, {}, 3, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    // A new library and frame for each case, so that the 7 stored by one case cannot turn up as a
    // used id in a later one.
    auto tools = ThreeTools();
    auto settings = SlotSettings(1, 1);
    TToolsLibraryFrame frame(*tools, settings.get());
    // Boxes belongs to the fixture and lasts through the whole loop. Without clearing it, the
    // count of one box below would include those of earlier cases.
    Boxes.Custom.clear();
    Type(frame, c.row, c.column, QString::fromLatin1(c.typed));
    if (c.title) {
      // Has to be an ASSERT, because front() on an empty list is undefined.
      ASSERT_EQ(Boxes.Custom.size(), 1u);
      const TCustomMessageRequest& box = Boxes.Custom.front();
      EXPECT_EQ(box.Title, QLatin1String(c.title));
      EXPECT_EQ(box.Instruction, QStringLiteral("Press OK button to continue"));
      EXPECT_EQ(box.Content, c.content);
      EXPECT_EQ(box.ExpandedText, c.details);
      EXPECT_EQ(box.Buttons, QStringList{QStringLiteral("Continue")});
      EXPECT_EQ(box.Icon, tiQuestion);
    } else {
      EXPECT_TRUE(Boxes.Custom.empty());
    }
    // Checked for refused entries too: the row must still hold its old id and slot after the box.
    EXPECT_EQ(tools->GetToolID(c.row), c.toolId);
    EXPECT_EQ(tools->GetSlotID(c.row), c.slotId);
  }
}

TEST_F(ToolsLibrary, ToolIdZeroMayRepeatGreysTheRowAndClearsItsSlot) {
  auto tools = ThreeTools();
  auto settings = SlotSettings(1, 1);
  TToolsLibraryFrame frame(*tools, settings.get());
  Type(frame, 0, Model::colToolID, QStringLiteral("0"));
  // The second 0 is the point of this step: row 0 already holds it, and any other repeated id
  // would raise the box for a used value.
  Type(frame, 1, Model::colToolID, QStringLiteral("0"));
  EXPECT_TRUE(Boxes.Custom.empty());
  EXPECT_EQ(tools->GetToolID(0), 0);
  EXPECT_EQ(tools->GetToolID(1), 0);
  // The row started in slot 1. Typing tool id 0 has set the slot to 0 in the library itself, not
  // just hidden it in the table.
  EXPECT_EQ(tools->GetSlotID(0), 0);
  EXPECT_EQ(Cell(frame, 0, Model::colToolID), QString());
  EXPECT_EQ(frame.Model()->data(frame.Model()->index(0, Model::colDescription), Qt::BackgroundRole).value<QColor>(),
            Model::DisabledCellColor());
  EXPECT_EQ(frame.Model()->data(frame.Model()->index(2, Model::colToolID), Qt::EditRole).toString(), "3");
  EXPECT_EQ(Cell(frame, 2, Model::colIndex), "2") << "the # column counts from 0";
}

// The ids are 0, 5, 3 before sorting and 3, 5, 0 after it, where a plain ascending sort would give
// 0, 3, 5. The order is read from the library first, since the action moves the tools themselves
// and not only the rows shown.
TEST_F(ToolsLibrary, SortByToolIdPutsZeroLast) {
  auto tools = ThreeTools();
  tools->SetToolID(0, 0);
  tools->SetToolID(1, 5);
  TToolsLibraryFrame frame(*tools, nullptr);
  frame.Action(QStringLiteral("SortToolIDAction"))->trigger();
  EXPECT_EQ(tools->GetToolID(0), 3);
  EXPECT_EQ(tools->GetToolID(1), 5);
  EXPECT_EQ(tools->GetToolID(2), 0);
  EXPECT_EQ(Cell(frame, 0, Model::colToolID), "3");
}

TEST_F(ToolsLibrary, WithoutSlotIdsTheSlotColumnIsBlankGreyAndReadOnly) {
  // Each pair leaves one of the two settings at zero, which shows that either one alone is enough
  // to switch the slots off.
  for (auto [changeType, enableSlot] : {std::pair{0, 1}, std::pair{1, 0}}) {
    auto tools = ThreeTools();
    auto settings = SlotSettings(changeType, enableSlot);
    TToolsLibraryFrame frame(*tools, settings.get());
    const QModelIndex slot = frame.Model()->index(0, Model::colSlotID);
    EXPECT_EQ(frame.Model()->headerData(Model::colSlotID, Qt::Horizontal).toString(), QString());
    EXPECT_EQ(slot.data().toString(), QString());
    EXPECT_FALSE(frame.Model()->flags(slot) & Qt::ItemIsEditable);
    EXPECT_EQ(slot.data(Qt::BackgroundRole).value<QColor>(), Model::DisabledCellColor());
    // The flags only keep a view from opening an editor. setData has to refuse by itself as well,
    // and the stored slot 1 survives although the cell looks blank.
    EXPECT_FALSE(frame.Model()->setData(slot, QStringLiteral("5")));
    EXPECT_EQ(tools->GetSlotID(0), 1);
    EXPECT_FALSE(frame.Action(QStringLiteral("DisableAllSlotsAction"))->isEnabled());
    EXPECT_FALSE(frame.Action(QStringLiteral("SortSlotIDAction"))->isEnabled());
    // Sorting by tool id does not depend on slots, so it stays available while the slot actions
    // are disabled.
    EXPECT_TRUE(frame.Action(QStringLiteral("SortToolIDAction"))->isEnabled());
  }
}

// The library keeps millimetres whatever the display shows: 25.4 reads as 1.0, and a typed 2 is
// stored as 2 * 25.4 = 50.8. The drill's angle, parameter 51, passes both ways without the factor.
TEST_F(ToolsLibrary, InchModeConvertsLengthsButNotTheAngle) {
  SetUnitsModeProvider([]() { return unmdINCH; });
  auto tools = ThreeTools();
  tools->SetDiameter(0, 25.4);
  tools->SetToolType(0, ngctty_Drill);
  tools->SetToolParam(0, 51, 118);
  TToolsLibraryFrame frame(*tools, nullptr);
  frame.SelectTool(0);
  EXPECT_EQ(Cell(frame, 0, Model::colDiameter), "1.0");
  Type(frame, 0, Model::colDiameter, QStringLiteral("2"));
  EXPECT_DOUBLE_EQ(tools->GetDiameter(0), 50.8);
  // The expression is worked out before the conversion: 1+1 gives 2 inches, stored as 50.8.
  Type(frame, 0, Model::colLength, QStringLiteral("1+1"));
  EXPECT_DOUBLE_EQ(tools->GetOffsetZ(0), 50.8) << "an expression in inches";
  QLineEdit* angle = frame.ParameterEdit(QStringLiteral("ToolDrillPointAngle"));
  ASSERT_NE(angle, nullptr);
  EXPECT_EQ(angle->text(), "118.0");
  angle->setText(QStringLiteral("90"));
  // setText alone only changes the text in the edit. The value reaches the library through
  // EditExit, which the test calls in place of leaving the edit.
  frame.EditExit(angle);
  EXPECT_DOUBLE_EQ(tools->GetToolParam(0, 51), 90.0);
  // The diameter typed into the table must also appear in the drill panel, as both show the same
  // field.
  EXPECT_EQ(frame.ParameterEdit(QStringLiteral("ToolDrillDiameter"))->text(), "2.0");
}

// Tries three ways of entering a size, two through table cells and one through a parameter edit,
// with the same texts. All must refuse them with the same title and range and leave the stored
// value at 0.
TEST_F(ToolsLibrary, SizesTheMachineCannotHoldAreRefusedWithTheRangeItCan) {
  auto tools = ThreeTools();
  TToolsLibraryFrame frame(*tools, nullptr);
  frame.SelectTool(0);
  QLineEdit* offsetX = frame.ParameterEdit(QStringLiteral("ToolGenericOffsetX"));
  ASSERT_NE(offsetX, nullptr);
  const std::function<void(const QString&)> entries[] = {
      [&](const QString& Text) { Type(frame, 0, Model::colDiameter, Text); },
      [&](const QString& Text) { Type(frame, 0, Model::colLength, Text); },
      [&](const QString& Text) {
        offsetX->setText(Text);
        frame.EditExit(offsetX);
      },
  };
  for (const auto& enter : entries) {
    // The largest finite double, a value below the lower limit, and one that is only 0.001 above
    // the upper limit.
    for (const char* typed : {"1.7976931348623157e308", "-1e6", "214748.365"}) {
      SCOPED_TRACE(typed);
      // Emptied before each entry, so that exactly one error box has to come from this one.
      Boxes.Errors.clear();
      enter(QString::fromLatin1(typed));
      ASSERT_EQ(Boxes.Errors.size(), 1u);
      EXPECT_EQ(Boxes.Errors.front().Title, QStringLiteral("Entered value out of bounds"));
      EXPECT_EQ(Boxes.Errors.front().ExpandedText,
                QStringLiteral("Valid data range is from -214748.364 to 214748.364."));
    }
  }
  EXPECT_EQ(tools->GetDiameter(0), 0.0);
  EXPECT_EQ(tools->GetOffsetZ(0), 0.0);
  EXPECT_EQ(tools->GetOffsetX(0), 0.0);
  // The limit itself is still accepted, so the range includes its ends.
  Type(frame, 0, Model::colDiameter, QStringLiteral("214748.364"));
  EXPECT_DOUBLE_EQ(tools->GetDiameter(0), 214748.364);
}

// The text NAN is a valid entry and does not fall under the range check. The test needs isnan,
// because NaN compares unequal even to itself.
TEST_F(ToolsLibrary, NanIsStoredAsUndefinedAndShownAsNaN) {
  auto tools = ThreeTools();
  TToolsLibraryFrame frame(*tools, nullptr);
  Type(frame, 1, Model::colLength, QStringLiteral("NAN"));
  EXPECT_TRUE(std::isnan(tools->GetOffsetZ(1)));
  EXPECT_EQ(Cell(frame, 1, Model::colLength), "NaN");
  EXPECT_TRUE(Boxes.Errors.empty());
}

// Every edit of every type's panel writes the field the table binds it to, and only that field.
TEST_F(ToolsLibrary, EachParameterEditWritesItsField) {
  auto tools = ThreeTools();
  TToolsLibraryFrame frame(*tools, nullptr);
  frame.SelectTool(1);
  // Pins the size of the table. Adding or removing an edit means changing this number as well,
  // which guards against a row lost by accident.
  EXPECT_EQ(ToolParameterEdits().size(), 58u);
  for (const TToolParameterEdit& e : ToolParameterEdits()) {
    SCOPED_TRACE(e.Name);
    tools->SetToolType(1, e.Type);
    // The type was set directly in the library, so the frame has to be told to bring its panel and
    // edits up to date before one is looked up.
    frame.UpdateObjects();
    QLineEdit* edit = frame.ParameterEdit(QLatin1String(e.Name));
    ASSERT_NE(edit, nullptr);
    ASSERT_TRUE(edit->isVisibleTo(&frame) || !frame.isVisible());
    // The old value is read first because the row is not reset between edits, and a field may
    // already hold what an earlier edit wrote. Adding 1.25 makes the new value differ from the old
    // one whatever that was.
    const double before = GetToolField(*tools, 1, e.Field);
    edit->setText(QString::number(before + 1.25));
    frame.EditExit(edit);
    EXPECT_DOUBLE_EQ(GetToolField(*tools, 1, e.Field), before + 1.25);
    EXPECT_EQ(tools->GetToolID(0), 1) << "other tools untouched";
  }
  // Row 0 must still have its initial diameter after all the writes to row 1.
  EXPECT_DOUBLE_EQ(tools->GetDiameter(0), 0.0);
}

// Each lettered panel shows its tool's drawing, and the drawing carries exactly the letters its labels refer to.
TEST_F(ToolsLibrary, EachLetteredPanelShowsADrawingWithItsLabelsLetters) {
  auto tools = ThreeTools();
  TToolsLibraryFrame frame(*tools, nullptr);
  // Matches a caption that ends in a bracketed letter after a blank, or one that is a single
  // letter. Other captions do not match and are left out of the set.
  const QRegularExpression letterCaption(QStringLiteral("^(?:.* \\[([A-I])\\]|([A-I]))$"));
  // Walks the enum by number, so the types from ngctty_Generic to ngctty_Plasma must stay
  // consecutive and each needs at least one parameter edit.
  for (int t = ngctty_Generic; t <= ngctty_Plasma; ++t) {
    SCOPED_TRACE(t);
    const auto first = std::find_if(ToolParameterEdits().begin(), ToolParameterEdits().end(),
                                    [t](const TToolParameterEdit& e) { return e.Type == t; });
    ASSERT_NE(first, ToolParameterEdits().end());
    // The panel is reached through its first edit, which works as long as the edits are direct
    // children of the page that also holds the labels and the picture.
    QWidget* page = frame.ParameterEdit(QLatin1String(first->Name))->parentWidget();
    std::set<QString> captionLetters;
    QLabel* picture = nullptr;
    for (QLabel* label : page->findChildren<QLabel*>()) {
      if (label->objectName().endsWith(QLatin1String("Picture"))) picture = label;
      const QRegularExpressionMatch m = letterCaption.match(label->text());
      // Only one of the two groups can have matched and the other is empty, so joining them gives
      // the letter in either case.
      if (m.hasMatch()) captionLetters.insert(m.captured(1) + m.captured(2));
    }
    const QString path = QLatin1String(ToolTypePicture(TNGCToolType(t)));
    // A type without a drawing must have neither a picture label nor lettered captions, since the
    // letters would refer to nothing.
    if (path.isEmpty()) {
      EXPECT_EQ(picture, nullptr);
      EXPECT_TRUE(captionLetters.empty());
      continue;
    }
    ASSERT_NE(picture, nullptr);
    const QImage image = picture->pixmap().toImage();
    ASSERT_FALSE(image.isNull());
    // A fully transparent pixmap is not null, so the check above would accept it. One pixel with
    // some opacity proves that something was drawn.
    bool drawn = false;
    for (int y = 0; y < image.height() && !drawn; ++y)
      for (int x = 0; x < image.width() && !drawn; ++x) drawn = qAlpha(image.pixel(x, y)) > 0;
    EXPECT_TRUE(drawn);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The drawing is read a second time as XML, because letters cannot be recognised in the
    // rendered pixels. Each text element is expected to hold one letter, and the set ignores
    // repeats.
    QXmlStreamReader svg(&file);
    std::set<QString> drawnLetters;
    while (!svg.atEnd())
      if (svg.readNext() == QXmlStreamReader::StartElement && svg.name() == QLatin1String("text"))
        drawnLetters.insert(svg.readElementText());
    // atEnd is also true after a parse error, so a damaged file would end the loop early with only
    // some of the letters.
    EXPECT_FALSE(svg.hasError()) << svg.errorString().toStdString();
    EXPECT_GE(captionLetters.size(), 2u);
    EXPECT_EQ(drawnLetters, captionLetters);
  }
}

// The type box offers the first seven types; a tool of another type, from a library file, shows its own panel with
// its sizes (the drag knife and the lathe tool share one), and the box shows no type.
TEST_F(ToolsLibrary, TypeBoxStoresTheTypeAndTypesFromFilesShowTheirSizes) {
  auto tools = ThreeTools();
  TToolsLibraryFrame frame(*tools, nullptr);
  frame.show();
  frame.SelectTool(0);
  EXPECT_EQ(frame.ToolTypeBox()->count(), 7);
  frame.ToolTypeBox()->setCurrentIndex(ngctty_Probe);
  // setCurrentIndex does not emit activated, which Qt keeps for a choice made by the user. The
  // test emits it to act as that choice. The index doubles as the enum value.
  emit frame.ToolTypeBox()->activated(ngctty_Probe);
  EXPECT_EQ(tools->GetToolType(0), ngctty_Probe);
  EXPECT_EQ(Cell(frame, 0, Model::colToolType), TNGCTools::GetToolTypeEnumName(ngctty_Probe));
  // Sizes the panels must show later. They are set once and have to survive the type changes in
  // the loop.
  tools->SetDiameter(0, 0.2);
  tools->SetOffsetX(0, 3.5);
  const struct {
    TNGCToolType Type;
    const char* Panel;
    const char* Prefix;
  } kFromFiles[] = {{ngctty_DragKnife, "ToolLathePanel", "ToolLathe"},
                    {ngctty_Lathe, "ToolLathePanel", "ToolLathe"},
                    {ngctty_Laser, "ToolLaserPanel", "ToolLaser"},
                    {ngctty_Waterjet, "ToolWaterjetPanel", "ToolWaterjet"}};
  for (const auto& c : kFromFiles) {
    SCOPED_TRACE(c.Panel);
    tools->SetToolType(0, c.Type);
    frame.UpdateObjects();
    auto* panel = frame.findChild<QWidget*>(QLatin1String(c.Panel));
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    // Index -1 is Qt's value for no selection. These types are not among the box's seven entries,
    // and showing one of those would give the tool a wrong type.
    EXPECT_EQ(frame.ToolTypeBox()->currentIndex(), -1);
    EXPECT_EQ(frame.ParameterEdit(QLatin1String(c.Prefix) + QStringLiteral("Diameter"))->text(), "0.2");
    EXPECT_EQ(frame.ParameterEdit(QLatin1String(c.Prefix) + QStringLiteral("OffsetX"))->text(), "3.5");
    // The count is the same for the shared lathe panel and the two others, so an edit added to any
    // of them has to be reflected here.
    EXPECT_EQ(panel->findChildren<QLineEdit*>().size(), 4);
  }
}

TEST_F(ToolsLibrary, DeletingTheLastToolShowsTheEmptyLibraryPanel) {
  auto tools = std::make_unique<TNGCTools>();
  tools->SetToolID(tools->Add(), 4);
  TToolsLibraryFrame frame(*tools, nullptr);
  // isVisible is true only if the parents are shown too, so without this the visibility checks
  // below would say nothing.
  frame.show();
  frame.SelectTool(0);
  EXPECT_FALSE(frame.ToolsNewPanel()->isVisible());
  frame.Action(QStringLiteral("DeleteToolAction"))->trigger();
  EXPECT_EQ(tools->Count(), 0);
  EXPECT_TRUE(frame.ToolsNewPanel()->isVisible());
  EXPECT_FALSE(frame.Grid()->isVisible());
  // With no tool left there is nothing to edit, so the parameters collapse and the button that
  // would open them is disabled.
  EXPECT_EQ(frame.ToolParametersPanelState(), tppsCollapsed);
  EXPECT_FALSE(frame.StateButton()->isEnabled());
  EXPECT_FALSE(frame.Action(QStringLiteral("DeleteToolAction"))->isEnabled());
  // The first tool added brings the table back.
  frame.findChild<QToolButton*>(QStringLiteral("ToolPlusLargeButton"))->click();
  EXPECT_EQ(tools->Count(), 1);
  EXPECT_TRUE(frame.Grid()->isVisible());
  // The added tool is selected at once, so its parameters can be edited without a click in the
  // table.
  EXPECT_EQ(frame.SelectedIndex(), 0);
}

// With row 1 selected, the new tool takes row 1 with id 0 and the tool with id 2 moves to row 2.
// The selected index stays 1 and so now means the new tool.
TEST_F(ToolsLibrary, InsertPutsTheNewToolBeforeTheSelectedOne) {
  auto tools = ThreeTools();
  TToolsLibraryFrame frame(*tools, nullptr);
  frame.SelectTool(1);
  frame.Action(QStringLiteral("InsertToolAction"))->trigger();
  ASSERT_EQ(tools->Count(), 4);
  EXPECT_EQ(tools->GetToolID(1), 0);
  EXPECT_EQ(tools->GetToolID(2), 2);
  EXPECT_EQ(frame.SelectedIndex(), 1);
}

// Adds a temporary folder for the tests that read and write files. QTemporaryDir removes it with
// its contents when the fixture is destroyed.
class ToolsFiles : public ToolsLibrary {
 protected:
  void SetUp() override {
    // The override replaces the base SetUp, so the application has to be set up by this explicit
    // call.
    ToolsLibrary::SetUp();
    ASSERT_TRUE(Dir.isValid());
    QDir(Dir.path()).mkpath(QStringLiteral("backup"));
  }
  QString Path(const QString& Name) const { return Dir.path() + QLatin1Char('/') + Name; }
  QTemporaryDir Dir;
};

TEST_F(ToolsFiles, ExportWritesOnlyTheChosenFileAndAFailureIsShown) {
  auto tools = ThreeTools();
  tools->SetBackupPath(Path(QStringLiteral("backup/")));
  ASSERT_TRUE(ExportToolsLibrary(*tools, Path(QStringLiteral("out.ctf"))));
  EXPECT_TRUE(QFile::exists(Path(QStringLiteral("out.ctf"))));
  EXPECT_TRUE(QDir(Path(QStringLiteral("backup"))).isEmpty()) << "no backup copy of an export";
  // Export must leave the library's own backup path as it was, or later saves would lose their
  // backup folder.
  EXPECT_EQ(tools->BackupPath(), Path(QStringLiteral("backup/")));

  // A folder stands where the file should go.
  QDir(Dir.path()).mkpath(QStringLiteral("in_the_way.ctf"));
  // Stands in for the file dialog and names a path that is a folder, so opening it for writing has
  // to fail.
  SetToolsFileChooser([&](QWidget*, bool) { return Path(QStringLiteral("in_the_way.ctf")); });
  ExportToolsLibraryAsked(nullptr, *tools);
  // The chooser is global and its lambda refers to this fixture. It is removed before the ASSERT
  // below, which could leave the test early and keep it installed.
  SetToolsFileChooser(nullptr);
  ASSERT_EQ(Boxes.Errors.size(), 1u);
  EXPECT_TRUE(Boxes.Errors.front().Content.contains(QStringLiteral("in_the_way.ctf")));
}

TEST_F(ToolsFiles, ImportReplacesTheLibraryOnlyWhenTheFileLoads) {
  auto source = ThreeTools();
  ASSERT_TRUE(ExportToolsLibrary(*source, Path(QStringLiteral("three.ctf"))));
  QFile bad(Path(QStringLiteral("bad.ctf")));
  ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
  // An unfinished tag, so the XML parser cannot read it.
  bad.write("<not a tools file");
  bad.close();

  // One tool with an id that none of the imported files contains, so any partial replacement would
  // be noticed.
  TNGCTools target;
  target.SetToolID(target.Add(), 42);
  target.SetBackupPath(Path(QStringLiteral("backup/")));
  EXPECT_FALSE(ImportToolsLibrary(Path(QStringLiteral("bad.ctf")), target));
  ASSERT_EQ(target.Count(), 1);
  EXPECT_EQ(target.GetToolID(0), 42);
  EXPECT_TRUE(Boxes.Errors.empty() && Boxes.Custom.empty()) << "a failed import shows nothing";

  // A library with a size the machine cannot hold (an old export) is refused whole, and the log names the value.
  auto beyond = ThreeTools();
  // Only the third tool is out of range. The first two are valid, yet they must not be imported
  // either.
  beyond->SetOffsetZ(2, -1e300);
  ASSERT_TRUE(ExportToolsLibrary(*beyond, Path(QStringLiteral("beyond.ctf"))));
  {
    TLogCapture log;
    EXPECT_FALSE(ImportToolsLibrary(Path(QStringLiteral("beyond.ctf")), target));
    // The value is logged with 17 significant digits, which is why -1e300 appears with a trailing
    // 1.
    EXPECT_TRUE(log.HasLineWith({QStringLiteral("beyond.ctf"), QStringLiteral("offset_z = -1.0000000000000001e+300")}))
        << log.Dump();
  }
  ASSERT_EQ(target.Count(), 1);

  ASSERT_TRUE(ImportToolsLibrary(Path(QStringLiteral("three.ctf")), target));
  EXPECT_TRUE(target.IsEqualTo(*source));
  // The import replaces the tools but keeps the target's backup path, which belongs to this
  // library and not to the file.
  EXPECT_EQ(target.BackupPath(), Path(QStringLiteral("backup/")));
}

}  // namespace
