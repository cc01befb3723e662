// The virtual machine editor on the live model of a scene frame: commands, files taken into the vm folder, value
// entry in both units modes, and saving.
#include "SceneViewFixture.h"

#include "vxUnitsUtils.h"

#include <QAction>
#include <QCheckBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

namespace {

// VmPath already ends in a slash, so file names are appended to it directly; the tests that
// replace it keep that form.
QString Bed(const TSceneViewFixture& s) { return s.VmPath + QStringLiteral("bed.stl"); }

// Types Text into Edit and presses Enter, as the operator does.
void Enter(QLineEdit* Edit, const QString& Text) {
  Edit->setFocus();
  // Selecting the old text makes the typed keys replace it: typing 2 into a field that reads 1
  // would otherwise leave both digits.
  Edit->selectAll();
  QTest::keyClicks(Edit, Text);
  // The tests read the model right after this key, so the editor has to take the value on Enter
  // and not later.
  QTest::keyClick(Edit, Qt::Key_Return);
}

// Selects the first part of a group; its record.
PMachinePartInfo SelectFirstPart(TSceneViewFixture& s, TMachineGroup Group) {
  // The selection goes through the editor, so its actions and fields then refer to this part. An
  // empty group or a refused selection gives nullptr, which the callers assert against.
  const auto& parts = s.M().MachinePartsList().Parts(Group);
  if (parts.empty() || !s.E().SelectNode(parts.front()->PartUID)) return nullptr;
  return s.E().SelectedPart();
}

int FilesIn(const QString& Folder) { return int(QDir(Folder).entryList(QDir::Files).size()); }

class VMEditor : public ::testing::Test {
 protected:
  // The provider is set through a free function and would outlive the test that sets it. TearDown
  // also runs after a failed ASSERT, so inch mode can't leak into the next test.
  void TearDown() override { SetUnitsModeProvider(nullptr); }
  TSceneViewFixture s;
};

}  // namespace

TEST_F(VMEditor, AddingCopiesFromElsewhereOnlyAndNeverOverwritesAnotherFileOfTheName) {
  ASSERT_TRUE(s.E().SelectNode(s.M().MachinePartsList().FixedRoot()->PartUID));
  // Both counts are taken before the first command, so the checks below are relative to whatever
  // the fixture starts with.
  const int parts = int(s.M().MachinePartsList().Parts(mgrp_Fixed).size());
  const int files = FilesIn(s.VmPath);
  const QByteArray bedBytes = ReadBytes(Bed(s));
  const QString elsewhere = s.Dir.path() + QStringLiteral("/elsewhere/");
  // QFile::copy creates no folders, so the target folder has to exist first.
  QDir().mkpath(elsewhere);
  QFile::copy(s.VmPath + QStringLiteral("beam.stl"), elsewhere + QStringLiteral("extra.stl"));
  // Same name as the bed, other content.
  QFile::copy(s.VmPath + QStringLiteral("beam.stl"), elsewhere + QStringLiteral("bed.stl"));
  // Captured by reference in the callback below, which answers in place of a file dialog: each new
  // assignment to it decides what the next add command receives.
  QStringList chosen;
  s.E().OnChooseGeometryFiles = [&](QWidget*, const QString&, bool) { return chosen; };

  chosen = {Bed(s)};  // already in the vm folder: added without a copy
  s.E().Action(vmsa_AddGeometry)->trigger();
  EXPECT_EQ(int(s.M().MachinePartsList().Parts(mgrp_Fixed).size()), parts + 1);
  // The part count went up while the file count stayed, which shows that the file was used where
  // it lies.
  EXPECT_EQ(FilesIn(s.VmPath), files);

  chosen = {elsewhere + QStringLiteral("extra.stl")};
  // Selected anew before each add, so the test doesn't depend on what the previous command left
  // selected.
  s.E().SelectNode(s.M().MachinePartsList().FixedRoot()->PartUID);
  s.E().Action(vmsa_AddGeometry)->trigger();
  EXPECT_TRUE(QFileInfo::exists(s.VmPath + QStringLiteral("extra.stl")));
  EXPECT_EQ(int(s.M().MachinePartsList().Parts(mgrp_Fixed).size()), parts + 2);

  chosen = {elsewhere + QStringLiteral("bed.stl")};
  s.E().SelectNode(s.M().MachinePartsList().FixedRoot()->PartUID);
  s.E().Action(vmsa_AddGeometry)->trigger();
  // The bed's bytes are compared, not just its presence: an overwrite would leave a file of the
  // same name with the beam's content.
  EXPECT_EQ(ReadBytes(Bed(s)), bedBytes);
  // The new part is last in its group and refers to the renamed copy in the vm folder, not to the
  // file the operator chose.
  EXPECT_EQ(s.M().MachinePartsList().Parts(mgrp_Fixed).back()->FileName, s.VmPath + QStringLiteral("bed_1.stl"));
  EXPECT_TRUE(s.E().StatusLabel()->text().contains(QStringLiteral("bed_1.stl")));
}

TEST_F(VMEditor, ReplaceMoveHideDeleteAndTheActionStates) {
  PMachinePartInfo part = SelectFirstPart(s, mgrp_Fixed);
  ASSERT_NE(part, nullptr);
  const QUuid uid = part->PartUID;
  // A copy of the name, taken before the command: read through the record later, it would be
  // compared with itself.
  const QString file = part->FileName;
  EXPECT_TRUE(s.E().Action(vmsa_DeleteGeometry)->isEnabled());
  // A part can't be moved to the group it is already in, so only the other targets are offered.
  EXPECT_FALSE(s.E().Action(vmsa_MoveToFixed)->isEnabled());
  EXPECT_TRUE(s.E().Action(vmsa_MoveToAxisX)->isEnabled());
  EXPECT_FALSE(s.E().Action(vmsa_Save)->isEnabled());

  // A file of the vm folder as the new mesh: nothing happens.
  s.E().OnChooseGeometryFiles = [&](QWidget*, const QString&, bool) { return QStringList{Bed(s)}; };
  s.E().Action(vmsa_ReplaceGeometry)->trigger();
  EXPECT_EQ(s.M().MachinePartsList().Find(uid)->FileName, file);
  // The model must also stay unmodified, or a refused replacement would still enable Save.
  EXPECT_FALSE(s.M().Modified());

  const int inX = int(s.M().MachinePartsList().Parts(mgrp_AxisX).size());
  // No new selection is made: the refused replacement has left the fixed part selected, and the
  // move works on it.
  s.E().Action(vmsa_MoveToAxisX)->trigger();
  EXPECT_EQ(int(s.M().MachinePartsList().Parts(mgrp_AxisX).size()), inX + 1);
  // The model's list and the editor's tree are checked separately, since a command could change
  // one without refreshing the other.
  EXPECT_EQ(s.E().GroupNode(mgrp_AxisX)->rowCount(), inX + 1);
  EXPECT_TRUE(s.E().Action(vmsa_Save)->isEnabled());

  ASSERT_TRUE(s.E().SelectNode(s.M().MachinePartsList().AxisXRoot()->PartUID));
  s.E().Action(vmsa_HideAllGeometries)->trigger();
  // The group holds at least the part moved above, so neither loop passes merely by having nothing
  // to visit.
  for (const auto& p : s.M().MachinePartsList().Parts(mgrp_AxisX)) EXPECT_FALSE(p->Visible);
  s.E().Action(vmsa_ShowAllGeometries)->trigger();
  for (const auto& p : s.M().MachinePartsList().Parts(mgrp_AxisX)) EXPECT_TRUE(p->Visible);

  part = SelectFirstPart(s, mgrp_AxisX);
  ASSERT_NE(part, nullptr);
  // The first part of the group need not be the one moved, so its own id is taken, and before the
  // delete, to look for it afterwards.
  const QUuid doomed = part->PartUID;
  s.E().Action(vmsa_DeleteGeometry)->trigger();
  EXPECT_EQ(s.M().MachinePartsList().Find(doomed), nullptr);
  EXPECT_EQ(s.E().GroupNode(mgrp_AxisX)->rowCount(), inX);
}

TEST_F(VMEditor, SaveOnlyWhileModifiedAndAFailedSaveIsShown) {
  EXPECT_FALSE(s.E().Action(vmsa_Save)->isEnabled());
  PMachinePartInfo part = SelectFirstPart(s, mgrp_Fixed);
  ASSERT_NE(part, nullptr);
  Enter(s.E().GeometryName(), QStringLiteral("Bed plate"));
  // Brings the enabled states up to date with the name just typed before Save is checked.
  s.E().UpdateActions();
  ASSERT_TRUE(s.E().Action(vmsa_Save)->isEnabled());

  // A folder where the file should be: the save fails, the box says so and the model stays modified.
  const QString good = s.VmPath;
  // The editor reads the folder when it saves, so changing the fixture's path is enough to
  // redirect the next save.
  s.VmPath = s.Dir.path() + QStringLiteral("/blocked/");
  QDir().mkpath(s.VmPath + QStringLiteral("vm.xml"));
  s.E().Action(vmsa_Save)->trigger();
  // The whole list is compared, so a second box for the same failure would also fail the test.
  EXPECT_EQ(s.Boxes.Titles, QStringList{QStringLiteral("Save Machine")});
  EXPECT_TRUE(s.M().Modified());

  // The retry needs no new edit: the failed save kept the change, and the name typed above must
  // reach this file.
  s.VmPath = good;
  s.E().Action(vmsa_Save)->trigger();
  EXPECT_FALSE(s.M().Modified());
  EXPECT_FALSE(s.E().Action(vmsa_Save)->isEnabled());
  EXPECT_TRUE(ReadBytes(good + QStringLiteral("vm.xml")).contains("Bed plate"));
}

TEST_F(VMEditor, ValuesInInchModeOffsetsConvertTheScaleIsAPlainNumber) {
  // Set before the part is selected, so the fields are filled in inches from the start.
  SetUnitsModeProvider([] { return unmdINCH; });
  PMachinePartInfo part = SelectFirstPart(s, mgrp_Fixed);
  ASSERT_NE(part, nullptr);
  const QUuid uid = part->PartUID;
  Enter(s.E().GeometryOffset(0), QStringLiteral("5"));
  // The model keeps millimetres: 5 in x 25.4 = 127 mm, while the field goes on showing 5.
  EXPECT_DOUBLE_EQ(s.M().MachinePartsList().Find(uid)->X, 127);
  EXPECT_EQ(s.E().GeometryOffset(0)->text(), QStringLiteral("5"));

  // Converted like an offset, a scale of 1 would read about 0.039, and an entry of 2 would be
  // stored as 50.8.
  EXPECT_EQ(s.E().GeometryScale()->text(), QStringLiteral("1"));
  Enter(s.E().GeometryScale(), QStringLiteral("2"));
  EXPECT_FLOAT_EQ(s.M().MachinePartsList().Find(uid)->Scale, 2);
  EXPECT_EQ(s.E().GeometryScale()->text(), QStringLiteral("2"));
  // A refused value leaves the model at 2 and puts that value back in the field. The list holds
  // this one title, so the earlier entries raised no box.
  Enter(s.E().GeometryScale(), QStringLiteral("120"));
  EXPECT_EQ(s.Boxes.Titles, QStringList{QStringLiteral("Entered value out of bounds")});
  EXPECT_FLOAT_EQ(s.M().MachinePartsList().Find(uid)->Scale, 2);
  EXPECT_EQ(s.E().GeometryScale()->text(), QStringLiteral("2"));

  // The colour from the dialog, shown as its RGB bytes.
  s.E().OnChooseColor = [](QWidget*, QColor& Color) {
    // The colour comes back through the reference; returning true accepts it.
    Color = QColor(255, 128, 0);
    return true;
  };
  QTest::mouseClick(s.E().GeometryColor(), Qt::LeftButton);
  // TColor keeps red in the low byte: 255 is FF there, 128 is 80 in the middle and 0 is the high
  // byte, giving 0x0080FF.
  EXPECT_EQ(s.M().MachinePartsList().Find(uid)->Color, TColor(0x0080FF));
  EXPECT_EQ(s.E().GeometryColorRGB()->text(), QStringLiteral("255, 128, 0"));

  // A name of blanks only: the node reads "- unnamed geometry -" in italics.
  Enter(s.E().GeometryName(), QStringLiteral("   "));
  EXPECT_EQ(s.E().NodeText(mgrp_Fixed, 0), QStringLiteral("- unnamed geometry -"));
  EXPECT_TRUE(s.E().GroupNode(mgrp_Fixed)->child(0)->font().italic());
}

TEST_F(VMEditor, GroupInfoShowsTheFollowedAxesAndCaptionsFollowTheKinematicsModel) {
  ASSERT_TRUE(s.E().SelectNode(s.M().MachinePartsList().AxisXRoot()->PartUID));
  // isVisibleTo asks whether the panel would show if the editor did, so the answer doesn't depend
  // on the editor's window being open.
  EXPECT_TRUE(s.E().PartInfoPanel()->isVisibleTo(&s.E()));
  EXPECT_TRUE(s.E().PartSlaveOf(0)->isChecked());
  EXPECT_EQ(s.E().PartInfoLabel()->text(), QStringLiteral(" X-axis "));
  s.E().Action(vmsa_New)->trigger();
  EXPECT_EQ(s.M().MachinePartsList().Parts(mgrp_Fixed).size(), 0u);
  // The group roots outlast the New command. Selecting one again fills the panel from the emptied
  // model, where the X group follows no axis.
  s.E().SelectNode(s.M().MachinePartsList().AxisXRoot()->PartUID);
  EXPECT_FALSE(s.E().PartSlaveOf(0)->isChecked());
  QTest::mouseClick(s.E().PartSlaveOf(0), Qt::LeftButton);
  EXPECT_TRUE(s.M().AxisXSlaveOf().Contains(axsl_X));

  const struct {
    int Model;
    const char* Master;
    const char* Slave;
  } captions[] = {{0, "Unused axis", "Unused axis"},
                  {1, "Primary", "Secondary"},
                  {21, "B-axis - Primary", "Unused axis"},
                  {42, "C-axis - Primary", "A-axis - Secondary"},
                  {53, "B-axis - Primary", "C-axis - Secondary"},
                  {77, "Unused axis", "Unused axis"}};
  for (const auto& c : captions) {
    // EXPECT lets the loop go on after a mismatch, so the model number is printed to tell which
    // row failed.
    EXPECT_EQ(VMMasterCaption(c.Model), QLatin1String(c.Master)) << c.Model;
    EXPECT_EQ(VMSlaveCaption(c.Model), QLatin1String(c.Slave)) << c.Model;
  }
}

TEST_F(VMEditor, DisplayActionsReachTheModel) {
  s.E().Action(vmsa_ViewModeLines)->trigger();
  EXPECT_EQ(s.M().PolygonMode(), pmLines);
  // Triggered from lines mode, so the check shows a real change and not just a starting value.
  s.E().Action(vmsa_ViewModeFill)->trigger();
  EXPECT_EQ(s.M().PolygonMode(), pmFill);
  // The pivots' axes: shown and hidden again, the action checked while they show.
  for (const auto& [action, pivot] :
       {std::pair{vmsa_ShowMasterOrigins, s.M().MachineM()}, std::pair{vmsa_ShowSlaveOrigins, s.M().MachineS()}}) {
    ASSERT_NE(pivot, nullptr);
    s.E().Action(action)->trigger();
    s.E().UpdateActions();
    EXPECT_TRUE(s.E().Action(action)->isChecked());
    // Looked up once the axes are shown. Hiding keeps the object and only turns it invisible, so
    // the same pointer is read again below.
    TGLBaseSceneObject* axes = pivot->FindChild(QStringLiteral("PivotAxes"));
    ASSERT_NE(axes, nullptr);
    EXPECT_TRUE(axes->Visible());
    s.E().Action(action)->trigger();
    s.E().UpdateActions();
    EXPECT_FALSE(s.E().Action(action)->isChecked());
    EXPECT_FALSE(axes->Visible());
  }
}
