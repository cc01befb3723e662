// The operator accessory's input report and the record it decodes into. The record itself (TPendixInputData) lives
// with the board interface monitor, which packs it into the process image.
#pragma once

#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "vxKyronDataMonitorTypes.h"

// Bytes of one input report, without a report id.
constexpr size_t kPendixReportSize = 28;
// One input report: buttons and encoder phases in bytes 0..3, then four encoder counters and eight analog inputs,
// each 16 bits, high byte first.
using TPendixInputDataRaw = std::array<uint8_t, kPendixReportSize>;

enum TPendixDeviceState : uint8_t {
  pdxds_Disconnected = 0,     // no accessory held
  pdxds_ConnectedNoData = 1,  // held, no report yet
  pdxds_ConnectedData = 2,    // held, reports arrive
  pdxds_Error = 3,            // never reported
};

// Handler of each decoded report (called on the accessory's reader thread).
using TPendixOnDeviceInputData = std::function<void(int32_t ReportID, const TPendixInputData& Data)>;

// The first 28 bytes of a report; a shorter report leaves the remaining bytes 0.
TPendixInputDataRaw PendixRawFromReport(const uint8_t* Data, size_t Size);
// The record of a report: the serial number, then every field decoded from its bytes and bits.
TPendixInputData PendixInputDataFromRaw(const QString& SerialNumber, const TPendixInputDataRaw& Raw);
