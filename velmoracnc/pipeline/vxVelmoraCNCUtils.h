// The compiler's last error as one record.
#pragma once

#include <cstdint>

#include <QString>

struct TCompilerErrorInfoEvo {
  // Room for the name of the file in which the error lies.
  static constexpr uint32_t FileNameBufferLength = 256;

  int32_t Code = 0;      // compiler error code
  int32_t Line = 0;      // line of the main program
  QString FileName;      // file in which the error lies; empty for the main program
  int32_t FileLine = 0;  // line inside that file

  // Reads the compiler's last error; 1 when one is stored (code above 4), else 0.
  int32_t Update();
};
