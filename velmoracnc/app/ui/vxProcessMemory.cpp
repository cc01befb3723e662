/*
 * Reads the allocator's counters and the kernel's page count for this process, leaving the
 * resident figure at -1 when it cannot be read.
 */
#include "vxProcessMemory.h"

#include <QFile>
#include <QList>

#include <malloc.h>
#include <unistd.h>

TProcessMemory ReadProcessMemory() {
  TProcessMemory m;
  const struct mallinfo2 info = mallinfo2();
  // Small blocks in use plus the large blocks mapped by themselves.
  m.AllocatedBytes = static_cast<int64_t>(info.uordblks + info.hblkhd);
  QFile statm(QStringLiteral("/proc/self/statm"));
  if (statm.open(QIODevice::ReadOnly)) {
    const QList<QByteArray> fields = statm.readAll().simplified().split(' ');
    bool ok = false;
    const long page = sysconf(_SC_PAGESIZE);
    // The second field counts resident pages: 2560 pages of 4096 bytes give 10485760.
    const int64_t pages = fields.size() > 1 ? fields[1].toLongLong(&ok) : 0;
    if (ok && page > 0) m.ResidentBytes = pages * page;
  }
  return m;
}
