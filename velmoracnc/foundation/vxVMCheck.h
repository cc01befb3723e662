// What kind of machine the panel runs on: processor vendor, hypervisor, compatibility layer.
//
// The values are determined once, on first use (the program reads them at start-up before other threads start),
// and never change afterwards.
#pragma once

#include <QString>

struct TEnvironmentInfo {
  QString CPUVendorName;  // 12-character vendor identification, e.g. "GenuineIntel"; empty when unknown
  bool HypervisorPresent = false;
  QString HypervisorName;      // 12-character hypervisor identification, e.g. "KVMKVMKVM   "; empty without one
  bool RunningInWine = false;  // always false on this platform: the program runs natively
  QString WineVersion;
};

// The facts of this machine (computed once).
const TEnvironmentInfo& EnvironmentInfo();

QString CPUVendorName();
bool HypervisorPresent();
QString HypervisorName();
bool RunningInWine();
QString WineVersion();
