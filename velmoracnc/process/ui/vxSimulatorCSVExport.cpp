/*
 * Turns simulation samples into comma-separated text through one table that fixes both the column
 * order and the number format. The line writer walks that table for a single sample. The export
 * pulls samples from the reader in blocks, formats each block in memory and hands it to the file
 * writer, whose callback result decides whether the export succeeds.
 */
#include "vxSimulatorCSVExport.h"

#include "vxFileUtils.h"

#include <QIODevice>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// How each field of the record is written, in record order.
enum TCSVFieldKind : uint8_t { csvInteger, csvThousandths };
// Pairs a pointer to member with its format, so the line writer can loop over the fields instead
// of naming them.
struct TCSVField {
  int32_t TCNCSimulatorAxesInfo::*Field;
  TCSVFieldKind Kind;
};
using S = TCNCSimulatorAxesInfo;
constexpr TCSVField kFields[] = {
    {&S::Line, csvInteger},
    {&S::ToolId, csvInteger},
    {&S::ToolOffsetX, csvThousandths},
    {&S::ToolOffsetY, csvThousandths},
    {&S::ToolOffsetZ, csvThousandths},
    {&S::OriginId, csvInteger},
    {&S::JointPositionX, csvThousandths},
    {&S::JointPositionY, csvThousandths},
    {&S::JointPositionZ, csvThousandths},
    {&S::JointPositionA, csvThousandths},
    {&S::JointPositionB, csvThousandths},
    {&S::JointPositionC, csvThousandths},
    {&S::JointOffsetX, csvThousandths},
    {&S::JointOffsetY, csvThousandths},
    {&S::JointOffsetZ, csvThousandths},
    {&S::JointOffsetA, csvThousandths},
    {&S::JointOffsetB, csvThousandths},
    {&S::JointOffsetC, csvThousandths},
    {&S::JointVelocityX, csvInteger},
    {&S::JointVelocityY, csvInteger},
    {&S::JointVelocityZ, csvInteger},
    {&S::JointVelocityA, csvInteger},
    {&S::JointVelocityB, csvInteger},
    {&S::JointVelocityC, csvInteger},
    {&S::JointsAccelerationX, csvThousandths},
    {&S::JointsAccelerationY, csvThousandths},
    {&S::JointsAccelerationZ, csvThousandths},
    {&S::JointsAccelerationA, csvThousandths},
    {&S::JointsAccelerationB, csvThousandths},
    {&S::JointsAccelerationC, csvThousandths},
    {&S::TCPPositionX, csvThousandths},
    {&S::TCPPositionY, csvThousandths},
    {&S::TCPPositionZ, csvThousandths},
    {&S::TCPVelocity, csvInteger},
    {&S::TCPAcceleration, csvThousandths},
    {&S::ProgrammedFeed, csvInteger},
};
// Stops the build when a field is added to the record without a row here. It compares sizes only,
// so a duplicated or swapped row still compiles.
static_assert(std::size(kFields) * sizeof(int32_t) == sizeof(TCNCSimulatorAxesInfo), "every field of the record");

// Samples per read and per write; at 144 bytes a sample the buffer takes 589,824 bytes, whatever
// the length of the simulation.
constexpr int64_t kChunk = 4096;

}  // namespace

QByteArray SimulatorCSVLine(const TCNCSimulatorAxesInfo& Sample) {
  QByteArray line;
  // Twelve characters and a comma per field, plus the line end: 36 * 13 + 2 = 470 bytes.
  line.reserve(int(std::size(kFields)) * 13 + 2);
  char text[64];
  for (size_t i = 0; i < std::size(kFields); ++i) {
    const int32_t v = Sample.*(kFields[i].Field);
    // A thousandths value of 12345 becomes 12.3450, padded on the left with five spaces to twelve
    // characters.
    const int n = kFields[i].Kind == csvInteger ? std::snprintf(text, sizeof text, "%d", v)
                                                : std::snprintf(text, sizeof text, "%12.4f", v / 1000.0);
    if (i > 0) line.append(',');
    line.append(text, n);
  }
  line.append("\r\n", 2);
  return line;
}

bool ExportSimulatorCSV(const QString& FileName, int64_t Count,
                        const std::function<int64_t(int64_t, int64_t, TCNCSimulatorAxesInfo*)>& Reader,
                        QString& Error) {
  std::vector<TCNCSimulatorAxesInfo> chunk(static_cast<size_t>(kChunk));
  return WriteFileAtomic(
      FileName,
      [&](QIODevice& Out) {
        // A Count of 10000 gives blocks of 4096, 4096 and 1808; a Count of 0 skips the loop and
        // succeeds with no lines.
        for (int64_t first = 0; first < Count; first += kChunk) {
          const int64_t wanted = std::min(kChunk, Count - first);
          // The simulation changed while it was being written: no partial file.
          if (Reader(first, wanted, chunk.data()) != wanted) return false;
          QByteArray block;
          for (int64_t k = 0; k < wanted; ++k) block += SimulatorCSVLine(chunk[size_t(k)]);
          // A short write counts as a failure, as does the -1 that QIODevice returns on an error.
          if (Out.write(block) != block.size()) return false;
        }
        return true;
      },
      &Error);
}
