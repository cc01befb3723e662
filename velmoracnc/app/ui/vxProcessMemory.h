// The memory the program uses, for the window title's diagnostics: bytes handed out by the C library's allocator
// (mallinfo2), and the process's resident set (/proc/self/statm).
#pragma once

#include <cstdint>

struct TProcessMemory {
  int64_t AllocatedBytes = -1;  // -1: not available
  int64_t ResidentBytes = -1;   // -1: not available
};

TProcessMemory ReadProcessMemory();
