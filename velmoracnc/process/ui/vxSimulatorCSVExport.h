// The oscilloscope's export "board.csv": every sample of the simulation, one line each in index order, no header,
// CR LF line ends, the 36 fields of the sample record in record order separated by commas. Counts, identifiers,
// velocities and feeds are written as plain integers; the fields held in thousandths (tool offsets, joint positions,
// joint offsets, joint accelerations, TCP position and TCP acceleration) as the value / 1000 with "%12.4f".
#pragma once

#include "vxKyronDataMonitorTypes.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>

inline const QString kSimulatorCSVFileName = QStringLiteral("board.csv");

// One sample as its line of the file, CR LF included.
QByteArray SimulatorCSVLine(const TCNCSimulatorAxesInfo& Sample);

// Writes Count samples read through Reader (as TSimulatorPlotData::TReader) into FileName through a temporary file
// renamed over it, so that a failure leaves the old file, or none, in place; false with the reason in Error.
bool ExportSimulatorCSV(const QString& FileName, int64_t Count,
                        const std::function<int64_t(int64_t, int64_t, TCNCSimulatorAxesInfo*)>& Reader, QString& Error);
