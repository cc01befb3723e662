/*
 * Looks up tool and rapid colours in the program settings and builds the store's byte stream.
 * Records are appended under the store's lock, and the ID acts as the completion mark: Clear
 * empties it, AddEndData sets it, and GetStoreDataBytes returns nothing while it is empty.
 */
#include "vxToolPathManagerTypes.h"

#include <cstring>

#include <QtEndian>

#include "vxCNCManagerInstance.h"
#include "vxModuleInfo.h"
#include "vxProgramSettings.h"

std::optional<TColor> ToolColorOf(int32_t Tool) {
  const TProgramSettings* s = CNCManagerProgramSettings();
  // Tool 23 takes colour 3. Tool -3 leaves -3 and has no colour, while -10 leaves 0 and takes
  // colour 0.
  const int32_t n = Tool % ToolColorCount;  // the remainder keeps the sign of Tool
  if (!s || n < 0) return std::nullopt;
  const uint32_t colors[ToolColorCount] = {s->Toolxx0Color, s->Toolxx1Color, s->Toolxx2Color, s->Toolxx3Color,
                                           s->Toolxx4Color, s->Toolxx5Color, s->Toolxx6Color, s->Toolxx7Color,
                                           s->Toolxx8Color, s->Toolxx9Color};
  return static_cast<TColor>(colors[n]);
}

TColor RapidMoveColorSetting() {
  const TProgramSettings* s = CNCManagerProgramSettings();
  return s ? static_cast<TColor>(s->RapidMoveColor) : 0;
}

bool ToolPathStoreInUse() {
  // The parsed options know every written form ("/raapis=", "/run_as_api_server=7", "/fts").
  return CmdLine().RunAsApiServer.Given || CmdLine().ForceToolpathStore;
}

TToolPathStore::TToolPathStore() { LoadColors(); }

void TToolPathStore::LoadColors() {
  if (!CNCManagerProgramSettings()) return;
  FColorFast = RapidMoveColorSetting();
  // Feed moves stored before any tool record take the colour of tool 0.
  FColorTool = ToolColorOf(0).value_or(FColorTool);
}

void TToolPathStore::Clear() {
  std::lock_guard lock(FLock);
  LoadColors();
  FID.clear();
  FStream.clear();
}

void TToolPathStore::AddTool(int32_t Tool) {
  // Zeroed because only the first 5 bytes are set; the other 24 pad the record to the common size.
  char record[RecordSize] = {};
  record[0] = static_cast<char>(tpst_Tool);
  qToLittleEndian<int32_t>(Tool, record + 1);
  const std::optional<TColor> color = ToolColorOf(Tool);
  std::lock_guard lock(FLock);
  FStream.append(record, RecordSize);
  // A tool without a colour keeps the previous tool's colour for its feed moves.
  if (color) FColorTool = *color;
}

// The caller must hold FLock, which is not recursive. The tag, three doubles and the colour fill
// all 29 bytes (1 + 24 + 4), so the buffer needs no zeroing.
void TToolPathStore::AddMove(TToolPathStoreTag Tag, double X, double Y, double Z, TColor Color) {
  char record[RecordSize];
  record[0] = static_cast<char>(Tag);
  qToLittleEndian<double>(X, record + 1);
  qToLittleEndian<double>(Y, record + 9);
  qToLittleEndian<double>(Z, record + 17);
  qToLittleEndian<int32_t>(Color, record + 25);
  FStream.append(record, RecordSize);
}

void TToolPathStore::AddLineFast(double X, double Y, double Z) {
  std::lock_guard lock(FLock);
  AddMove(tpst_Fast, X, Y, Z, FColorFast);
}

void TToolPathStore::AddLineFeed(double X, double Y, double Z, TColor LineColor) {
  std::lock_guard lock(FLock);
  AddMove(tpst_Feed, X, Y, Z, LineColor == clNone ? FColorTool : LineColor);
}

void TToolPathStore::AddEndData() {
  // Without a new ID the readers keep getting empty data.
  if (!ToolPathStoreInUse()) return;
  const QString id = NewGUIDString();
  std::lock_guard lock(FLock);
  FID = id;
}

QByteArray TToolPathStore::GetStoreDataBytes() const {
  std::lock_guard lock(FLock);
  if (FID.isEmpty()) return {};
  // Deep copy: the reader's bytes stay whole whatever the writer does next.
  return QByteArray(FStream.constData(), FStream.size());
}

QString TToolPathStore::ID() const {
  std::lock_guard lock(FLock);
  return FID;
}

// Grows by 29 per record: one tool and two moves give 87.
int64_t TToolPathStore::StoredSize() const {
  std::lock_guard lock(FLock);
  return FStream.size();
}
