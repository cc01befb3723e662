// The machine file vm.xml: an XML memento whose root element "virtual_machine" (version 1) holds one element per
// motion group ("fixed", "axis_x", "axis_y", "axis_z", "master", "slave", in this order) with the group's offset, the
// axes it follows ("slave_of") and one "part" element per part. Mesh files are named without a folder and read from
// the folder of vm.xml.
//
// What reading does with odd content is part of the format, because files in the field rely on it: element names
// are matched without regard to case; the X, Y and Z groups always follow their own axis; a colour that is not
// hexadecimal is dark red (TColor 128) and a missing one "00000080", dark blue; "true" in any case is true; a part
// without "file", or whose file is missing or unreadable, is skipped; a bad number anywhere, or a version other
// than 1, leaves the whole machine empty.
#include "vxVMManager.h"

#include "vxExceptionUtils.h"
#include "vxIPersistable.h"
#include "vxView3DLog.h"
#include "vxXMLMemento.h"

#include <QFileInfo>

namespace {

const QString RootElement = QStringLiteral("virtual_machine");
constexpr int32_t FileVersion = 1;

struct TGroupElement {
  TMachineGroup Group;
  const char* Name;
  bool HasSlaveOf;  // the element carries "slave_of"
  bool FollowsOwn;  // the group always follows its own axis
  TAxisSlave Own;
};
constexpr TGroupElement GroupElements[MachineGroupCount] = {
    {mgrp_Fixed, "fixed", false, false, axsl_X},  {mgrp_AxisX, "axis_x", true, true, axsl_X},
    {mgrp_AxisY, "axis_y", true, true, axsl_Y},   {mgrp_AxisZ, "axis_z", true, true, axsl_Z},
    {mgrp_Master, "master", true, false, axsl_X}, {mgrp_Slave, "slave", false, false, axsl_X},
};

// Read with a hex prefix, so "FF0000" is red; red and blue then swap places into a TColor.
constexpr TColor UnreadableColor = 128;
const QString MissingColorText = QStringLiteral("00000080");

TColor ReadColor(const QString& Text) {
  int32_t rgb = 0;
  if (!TryStrToInt(QLatin1Char('$') + Text, rgb)) return UnreadableColor;
  return ColorToRGBValue(rgb);
}

TAxisSlaveOf ReadSlaveOf(const QString& Text) {
  TAxisSlaveOf s;
  const QString t = Text.toUpper();
  if (t.contains(QLatin1Char('X'))) s.Include(axsl_X);
  if (t.contains(QLatin1Char('Y'))) s.Include(axsl_Y);
  if (t.contains(QLatin1Char('Z'))) s.Include(axsl_Z);
  return s;
}

QString SlaveOfText(TAxisSlaveOf S) {
  QString t;
  if (S.Contains(axsl_X)) t += QLatin1Char('x');
  if (S.Contains(axsl_Y)) t += QLatin1Char('y');
  if (S.Contains(axsl_Z)) t += QLatin1Char('z');
  return t;
}

// A number attribute, or Default when it is missing; a text that is no number raises EConvertError.
double ReadDouble(const IMemento& M, const char* Name, double Default) {
  double v = Default;
  M.GetDouble(QString::fromLatin1(Name), v);
  return v;
}

bool ReadBoolean(const IMemento& M, const char* Name, bool Default) {
  bool v = Default;
  M.GetBoolean(QString::fromLatin1(Name), v);
  return v;
}

}  // namespace

void TVMManager::LoadMachine(const QString& FileName) {
  // The scene belongs to the main thread: a load from anywhere else touches nothing.
  if (!IsMainThread()) {
    qCWarning(lcView3D) << "TVMManager::LoadMachine: refused off the main thread:" << FileName;
    return;
  }
  FInternalStates.Include(vmisLoading);
  // One batch for the whole load, the clearing of the old machine included: one change notice.
  TUpdateGuard batch(*this);
  ClearMachine();
  bool loaded = false;
  try {
    loaded = Alive() && ReadMachineFile(FileName);
  } catch (const std::exception& e) {
    qCWarning(lcView3D) << "TVMManager::LoadMachine:" << FileName << e.what();
  }
  if (!loaded) {
    // Nothing half-read stays: every part read so far goes and the roots are back at their defaults.
    try {
      RemoveAllParts();
      UpdateStates();
    } catch (const std::exception& e) {
      qCWarning(lcView3D) << "TVMManager::LoadMachine (clean-up):" << e.what();
    }
  }
  FInternalStates.Exclude(vmisLoading);
}

bool TVMManager::ReadMachineFile(const QString& FileName) {
  const IMementoPtr root = LoadOrCreateXMLMemento(FileName, RootElement);
  int32_t version = 0;
  if (!root || root->GetName() != RootElement || !root->GetInteger(QStringLiteral("version"), version) ||
      version != FileVersion) {
    qCWarning(lcView3D) << "TVMManager::LoadMachine: not a machine file of version 1:" << FileName;
    return false;
  }
  const QString folder = QFileInfo(FileName).absolutePath() + QLatin1Char('/');
  for (const TGroupElement& ge : GroupElements) {
    PMachinePartInfo groupRoot = FMachinePartsList->Root(ge.Group);
    groupRoot->Init(true);
    groupRoot->PartType = RootTypeOf(ge.Group);
    const IMementoPtr element = root->GetChild(QString::fromLatin1(ge.Name));
    if (!element) continue;
    TAxisSlaveOf follows;
    QString text;
    if (ge.HasSlaveOf && element->GetString(QStringLiteral("slave_of"), text)) follows = ReadSlaveOf(text);
    if (ge.FollowsOwn) follows.Include(ge.Own);
    groupRoot->SlaveOf = follows;
    groupRoot->X = ReadDouble(*element, "x", 0);
    groupRoot->Y = ReadDouble(*element, "y", 0);
    groupRoot->Z = ReadDouble(*element, "z", 0);
    for (const IMementoPtr& p : element->GetChildren(QStringLiteral("part"))) {
      QString file;
      if (!p->GetString(QStringLiteral("file"), file)) continue;
      const QString path = folder + file;
      if (!QFileInfo(path).isFile()) continue;
      TMachinePartInfo part;
      part.Init(false);
      part.PartType = PartTypeOf(ge.Group);
      part.FileName = path;
      p->GetString(QStringLiteral("name"), part.Name);
      part.X = ReadDouble(*p, "x", 0);
      part.Y = ReadDouble(*p, "y", 0);
      part.Z = ReadDouble(*p, "z", 0);
      QString color = MissingColorText;
      p->GetString(QStringLiteral("color"), color);
      part.Color = ReadColor(color);
      part.Scale = float(ReadDouble(*p, "scale", 1));
      part.Visible = ReadBoolean(*p, "visible", true);
      part.EdgesAngle = float(ReadDouble(*p, "edges_angle", MachinePartDefaultEdgesAngle));
      part.EdgesVisible = ReadBoolean(*p, "edges_visible", false);
      // A part whose mesh cannot be read is left out; the rest of the machine loads.
      PartCreate(part);
    }
  }
  for (TMachineGroup g : MachineGroups) UpdateGroupPosition(*FMachinePartsList->Root(g));
  UpdateStates();
  UpdateAllParts();
  return true;
}

bool TVMManager::SaveMachine(const QString& FileName) {
  try {
    const IMementoPtr root = CreateXMLMemento(RootElement);
    root->PutInteger(QStringLiteral("version"), FileVersion);
    for (const TGroupElement& ge : GroupElements) {
      const IMementoPtr element = root->CreateChild(QString::fromLatin1(ge.Name));
      const TMachinePartInfo& groupRoot = *FMachinePartsList->Root(ge.Group);
      if (ge.HasSlaveOf) element->PutString(QStringLiteral("slave_of"), SlaveOfText(groupRoot.SlaveOf));
      element->PutDouble(QStringLiteral("x"), groupRoot.X);
      element->PutDouble(QStringLiteral("y"), groupRoot.Y);
      element->PutDouble(QStringLiteral("z"), groupRoot.Z);
      for (const auto& part : FMachinePartsList->Parts(ge.Group)) {
        const IMementoPtr p = element->CreateChild(QStringLiteral("part"));
        p->PutString(QStringLiteral("file"), QFileInfo(part->FileName).fileName());
        p->PutString(QStringLiteral("name"), part->Name);
        p->PutDouble(QStringLiteral("x"), part->X);
        p->PutDouble(QStringLiteral("y"), part->Y);
        p->PutDouble(QStringLiteral("z"), part->Z);
        p->PutString(QStringLiteral("color"), ColorToHexRGB(part->Color));
        p->PutDouble(QStringLiteral("scale"), double(part->Scale));
        p->PutBoolean(QStringLiteral("visible"), part->Visible);
        p->PutDouble(QStringLiteral("edges_angle"), double(part->EdgesAngle));
        p->PutBoolean(QStringLiteral("edges_visible"), part->EdgesVisible);
      }
    }
    // Written to a temporary file beside the target and renamed over it: a failed save leaves the old file whole.
    const IPersistablePtr file = AsPersistable(root);
    if (!file || !file->SaveToFile(FileName, MementoEncodingUTF8, false)) {
      qCWarning(lcView3D) << "TVMManager::SaveMachine: cannot write" << FileName;
      return false;
    }
    FModified = false;
    return true;
  } catch (const std::exception& e) {
    qCWarning(lcView3D) << "TVMManager::SaveMachine:" << FileName << e.what();
    return false;
  }
}
