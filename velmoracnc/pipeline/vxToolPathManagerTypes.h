// Types of the tool-path manager: the feed-rate records, the kind of a move, and the tool-path store that the remote
// API serves to clients that draw the path themselves.
//
// Store format (GetStoreDataBytes): records of exactly 29 bytes, no header, count or end marker, little-endian.
//   tool record:  tag 1, tool number (Int32), 24 zero bytes;
//   move record:  tag 2 (rapid) or 3 (feed), X, Y, Z (doubles, mm: the end point of the segment), colour (Int32).
// The start point of the path is not stored; a segment starts at the end point of the previous move record.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>

#include <QByteArray>
#include <QString>

#include "vxSysUtils.h"

enum TMovementMode : uint8_t { mvmd_Fast, mvmd_Feed };

// One programmed feed-rate change.
struct TFeedRateInfo {
  int32_t Tool = 0;      // tool of the section in which it was set
  int32_t Line = 0;      // G-code line of the feed-rate block
  int32_t Feed = 0;      // programmed feed rate as the interpolator reports it (thousandths)
  uint32_t BlockId = 0;  // id of the interpolator block
  bool operator==(const TFeedRateInfo&) const = default;
};

// Record tags of the store.
enum TToolPathStoreTag : uint8_t { tpst_Tool = 1, tpst_Fast = 2, tpst_Feed = 3 };

// Tool colours are chosen by tool number modulo this.
constexpr int32_t ToolColorCount = 10;
// The tool colour of a tool (number Tool mod 10 of the program settings); nullopt for a negative remainder or
// without program settings.
std::optional<TColor> ToolColorOf(int32_t Tool);
// The program settings' rapid move colour; 0 without program settings.
TColor RapidMoveColorSetting();

// Tool path and tool records are stored only when the program runs as API server or storing is forced
// ("/force_toolpath_store", "/fts").
bool ToolPathStoreInUse();

// The compact byte stream of the tool path. Written on the compile-runtime thread, read by the remote API on others:
// every operation takes the store's lock, so a reader copies only whole records.
class TToolPathStore {
 public:
  static constexpr int RecordSize = 29;

  TToolPathStore();
  TToolPathStore(const TToolPathStore&) = delete;
  TToolPathStore& operator=(const TToolPathStore&) = delete;

  // Reloads the colours, empties ID and the records.
  void Clear();
  void AddTool(int32_t Tool);
  void AddLineFast(double X, double Y, double Z);
  // clNone as LineColor takes the colour of the last tool stored.
  void AddLineFeed(double X, double Y, double Z, TColor LineColor);
  // Marks the stored path complete: a new ID when the store is in use.
  void AddEndData();
  // A copy of the records once the path is complete (ID not empty); empty before.
  QByteArray GetStoreDataBytes() const;
  QString ID() const;
  // Bytes written so far, complete or not.
  int64_t StoredSize() const;

 private:
  void LoadColors();
  void AddMove(TToolPathStoreTag Tag, double X, double Y, double Z, TColor Color);

  mutable std::mutex FLock;
  TColor FColorFast = 0;
  TColor FColorTool = 0;
  QString FID;
  QByteArray FStream;
};
