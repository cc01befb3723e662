#include "vxVMCheck.h"

#include <QFile>
#include <algorithm>
#include <cstring>
#include <iterator>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#define VX_HAVE_CPUID 1
#endif

namespace {

#ifdef VX_HAVE_CPUID
// The 12 identification bytes as text; a name shorter than 12 characters is padded with NUL bytes ("KVMKVMKVM"),
// which become blanks, so that the text holds no NUL.
QString RegistersToText(unsigned A, unsigned B, unsigned C) {
  char text[12];
  std::memcpy(text, &A, 4);
  std::memcpy(text + 4, &B, 4);
  std::memcpy(text + 8, &C, 4);
  std::replace(std::begin(text), std::end(text), '\0', ' ');
  return QString::fromLatin1(text, 12);
}
#endif

TEnvironmentInfo Detect() {
  TEnvironmentInfo info;
#ifdef VX_HAVE_CPUID
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  __cpuid_count(0, 0, eax, ebx, ecx, edx);
  info.CPUVendorName = RegistersToText(ebx, edx, ecx);
  __cpuid_count(1, 0, eax, ebx, ecx, edx);
  info.HypervisorPresent = (ecx & 0x80000000u) != 0;
  if (info.HypervisorPresent) {
    __cpuid_count(0x40000000u, 0, eax, ebx, ecx, edx);
    info.HypervisorName = RegistersToText(ebx, ecx, edx);
  }
#else
  // Without the identification instruction the kernel's view is the best source.
  QFile cpuinfo(QStringLiteral("/proc/cpuinfo"));
  if (cpuinfo.open(QIODevice::ReadOnly)) {
    const QList<QByteArray> lines = cpuinfo.readAll().split('\n');
    for (const QByteArray& line : lines) {
      if (line.startsWith("vendor_id") || line.startsWith("CPU implementer")) {
        const int colon = line.indexOf(':');
        if (colon >= 0) info.CPUVendorName = QString::fromLatin1(line.mid(colon + 1).trimmed());
        break;
      }
    }
  }
  QFile hv(QStringLiteral("/sys/hypervisor/type"));
  if (hv.open(QIODevice::ReadOnly)) {
    info.HypervisorName = QString::fromLatin1(hv.readAll().trimmed());
    info.HypervisorPresent = !info.HypervisorName.isEmpty();
  }
#endif
  // The program is a native Linux program; no compatibility layer stands between it and the system.
  info.RunningInWine = false;
  return info;
}

}  // namespace

const TEnvironmentInfo& EnvironmentInfo() {
  static const TEnvironmentInfo info = Detect();
  return info;
}

QString CPUVendorName() { return EnvironmentInfo().CPUVendorName; }
bool HypervisorPresent() { return EnvironmentInfo().HypervisorPresent; }
QString HypervisorName() { return EnvironmentInfo().HypervisorName; }
bool RunningInWine() { return EnvironmentInfo().RunningInWine; }
QString WineVersion() { return EnvironmentInfo().WineVersion; }
