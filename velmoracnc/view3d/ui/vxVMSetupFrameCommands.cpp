// The editor frame's commands: new, save, add, delete, replace and move geometries, a group shown or hidden, the
// pivots' axes, the display mode and zoom to fit; mesh files taken into the vm folder.
#include "vxVMSetupFrame.h"

#include "vxDialogUtils.h"
#include "vxExceptionUtils.h"
#include "vxGLSceneLines.h"
#include "vxGNUGetTextUtils.h"
#include "vxVMManager.h"
#include "vxVMSetupFrameInternal.h"
#include "vxView3DLog.h"

#include <QAction>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>

using namespace VMSetupInternal;

namespace {

// Length of the axes lines a rotary group's pivot shows, millimetres.
constexpr float PivotAxesLength = 50;

// Digest of a file's whole content, by which TakeIntoVmFolder tells two files of one name apart.
// The file is read from the device by the hash, so a large mesh is not held in memory as one
// block. A file that cannot be opened gives an empty array, while an empty file still gives a full
// 32-byte digest.
QByteArray FileDigest(const QString& FileName) {
  QFile f(FileName);
  if (!f.open(QIODevice::ReadOnly)) return {};
  QCryptographicHash hash(QCryptographicHash::Sha256);
  hash.addData(&f);
  return hash.result();
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------------
// Commands.

void TVMSetupFrame::ActionExecute(TVMSetupAction Which) {
  TVMManager* m = Manager();
  if (!m) return;
  // The states are worked out anew before the test below, because the selection or the machine may
  // have changed since they were last refreshed.
  UpdateActions();
  if (!FActions[Which]->isEnabled()) return;
  CallProtected(lcView3D, "TVMSetupFrame::ActionExecute", [&] {
    switch (Which) {
      case vmsa_New: m->ClearMachine(); break;
      case vmsa_Save: SaveMachine(); break;
      case vmsa_AddGeometry: AddGeometry(); break;
      case vmsa_DeleteGeometry: m->PartDelete(SelectedPart()->PartUID); break;
      case vmsa_ReplaceGeometry: ReplaceGeometry(); break;
      case vmsa_HideAllGeometries: SetGroupVisible(false); break;
      case vmsa_ShowAllGeometries: SetGroupVisible(true); break;
      case vmsa_ShowMasterOrigins: ToggleOrigins(true); break;
      case vmsa_ShowSlaveOrigins: ToggleOrigins(false); break;
      case vmsa_ViewModeFill: m->SetPolygonMode(pmFill); break;
      case vmsa_ViewModeLines: m->SetPolygonMode(pmLines); break;
      case vmsa_ZoomToFit: m->ZoomToFit(); break;
      default:
        // The Move To actions share this branch. The index in MoveToActions is the group:
        // vmsa_MoveToMaster stands at index 4, so MoveTo gets the group of value 4. An action that
        // is not in the table does nothing here.
        for (TMachineGroup g : MachineGroups)
          if (Which == MoveToActions[g]) MoveTo(g);
        break;
    }
    return true;
  });
  // The command may have changed the parts or the selection on which the states depend.
  UpdateActions();
}

QString TVMSetupFrame::TakeIntoVmFolder(const QString& Source) {
  const QString folder = FContext.VmPath ? FContext.VmPath() : QString();
  if (folder.isEmpty()) return {};
  QDir().mkpath(folder);
  const QFileInfo source(Source);
  QString target = QDir(folder).filePath(source.fileName());
  // Canonical paths resolve links and relative steps, so a file already in the folder is
  // recognised however it was chosen. A target that does not exist has an empty canonical path and
  // cannot match an existing source.
  if (QFileInfo(target).canonicalFilePath() == source.canonicalFilePath()) return target;
  if (QFileInfo::exists(target)) {
    if (FileDigest(target) == FileDigest(Source)) return target;
    // Another file of that name lies there already (a part may use it): the copy takes a new name.
    for (int n = 1;; ++n) {
      // The number goes before the last suffix and counts up until a name is free: for a taken
      // table.v2.stl the tries are table.v2_1.stl, table.v2_2.stl and so on.
      target =
          QDir(folder).filePath(QStringLiteral("%1_%2.%3").arg(source.completeBaseName()).arg(n).arg(source.suffix()));
      if (!QFileInfo::exists(target)) break;
    }
    // The status label shows rich text, so a character such as & or < in a file name must be
    // escaped to appear as itself.
    FStatusLabel->setText(
        _("A different file named %1 is already in the machine folder; the geometry was copied as %2.")
            .arg(source.fileName().toHtmlEscaped(), QFileInfo(target).fileName().toHtmlEscaped()));
  }
  // QFile::copy does not overwrite: it also fails when a file of the target name has appeared
  // since the test above.
  if (!QFile::copy(Source, target)) {
    qCWarning(lcView3D) << "virtual machine editor: cannot copy" << Source << "to" << target;
    return {};
  }
  return target;
}

void TVMSetupFrame::AddGeometry() {
  const PMachinePartInfo selected = SelectedPart();
  if (!selected) return;
  // A group root and a part of that group lead to the same type here, so new geometries join the
  // selected group whichever of the two is selected.
  const TMachinePartType type = PartTypeOf(GroupOfType(selected->PartType));
  const QStringList files = OnChooseGeometryFiles(this, _("Add Geometry"), true);
  QString notice;
  for (const QString& file : files) {
    if (!QFileInfo::exists(file)) continue;
    const QString target = TakeIntoVmFolder(file);
    // Read before PartAdd, whose refresh can replace the label's text. With several files the last
    // text found is the one shown at the end.
    if (!FStatusLabel->text().isEmpty()) notice = FStatusLabel->text();
    if (!target.isEmpty()) Manager()->PartAdd(type, target);
  }
  // The note of a renamed copy outlives the refresh the new part caused.
  if (!notice.isEmpty()) FStatusLabel->setText(notice);
}

void TVMSetupFrame::ReplaceGeometry() {
  const PMachinePartInfo selected = SelectedPart();
  if (!selected || !IsPartType(selected->PartType)) return;
  // After the dialog the part is addressed by its UID, not through the record taken before it.
  const QUuid uid = selected->PartUID;
  const QStringList files = OnChooseGeometryFiles(this, _("Replace Geometry"), false);
  if (files.isEmpty() || !QFileInfo::exists(files.first())) return;
  const QString folder = FContext.VmPath ? FContext.VmPath() : QString();
  const QFileInfo chosen(files.first());
  // A file of the vm folder is already where the part's meshes live: nothing to do.
  if (!folder.isEmpty() &&
      QFileInfo(QDir(folder).filePath(chosen.fileName())).canonicalFilePath() == chosen.canonicalFilePath())
    return;
  const QString target = TakeIntoVmFolder(chosen.filePath());
  const QString notice = FStatusLabel->text();
  if (target.isEmpty()) return;
  Manager()->PartReplaceMesh(uid, target);
  // A target that differs from the plain name means the copy was renamed, as when table.stl became
  // table_1.stl. Only then is the note put back after the refresh.
  if (target != QDir(folder).filePath(chosen.fileName())) FStatusLabel->setText(notice);
}

void TVMSetupFrame::SetGroupVisible(bool Visible) {
  const PMachinePartInfo selected = SelectedPart();
  if (!selected) return;
  TVMManager& m = *Manager();
  const TMachineGroup g = GroupOfType(selected->PartType);
  std::vector<TMachinePartInfo> copies;
  // The records are copied first, so the loop below does not walk the manager's list while
  // PartModify works on it.
  for (const auto& part : m.MachinePartsList().Parts(g)) copies.push_back(*part);
  m.BeginUpdate();
  for (TMachinePartInfo& copy : copies) {
    copy.Visible = Visible;
    m.PartModify(copy);
  }
  m.EndUpdate();
}

void TVMSetupFrame::MoveTo(TMachineGroup Group) {
  const PMachinePartInfo selected = SelectedPart();
  if (selected) Manager()->PartMoveTo(RootTypeOf(Group), selected->PartUID);
}

void TVMSetupFrame::SaveMachine() {
  // VmPath ends with a delimiter, so the file name is simply appended.
  const QString file = (FContext.VmPath ? FContext.VmPath() : QString()) + QStringLiteral("vm.xml");
  if (Manager()->SaveMachine(file)) return;
  ShowErrorMessage(_("Save Machine"), _("The virtual machine could not be saved."), QDir::toNativeSeparators(file),
                   QString());
}

void TVMSetupFrame::ToggleOrigins(bool Master) {
  TGLDummyCube* pivot = Master ? Manager()->MachineM() : Manager()->MachineS();
  if (!pivot) return;
  // The axes are looked up by name under the pivot each time, and no pointer to them is kept in
  // the frame. They are built at the first use.
  auto* axes = dynamic_cast<TGLSceneLines*>(pivot->FindChild(QLatin1String(PivotAxesName)));
  if (!axes) {
    axes = pivot->AddNewChild<TGLSceneLines>();
    axes->SetName(QLatin1String(PivotAxesName));
    // Each pair of nodes is a line of its own: the six nodes added below make three separate axes.
    // For i = 1 the line runs from the origin to (0, 50, 0) in green.
    axes->SetMode(TGLLinesMode::Segments);
    axes->SetUseNodeColorForLines(true);
    const TGLColor colors[] = {{1, 0, 0, 1}, {0, 0.5f, 0, 1}, {0, 0, 1, 1}};
    for (int i = 0; i < 3; ++i) {
      glm::vec3 end(0);
      end[i] = PivotAxesLength;
      axes->AddNode({0, 0, 0}, colors[i]);
      axes->AddNode(end, colors[i]);
    }
    // New axes start hidden, so that the toggle below shows them at the first click.
    axes->SetVisible(false);
  }
  axes->SetVisible(!axes->Visible());
}
