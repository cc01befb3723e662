/*
 * Resets the error record, then has the compiler wrapper refill it.
 */
#include "vxVelmoraCNCUtils.h"

#include "vxVelmoraCNCCompiler.h"

int32_t TCompilerErrorInfoEvo::Update() {
  Code = 0;
  Line = 0;
  FileLine = 0;
  FileName.clear();
  return CompilerGetErrorInfoEvo(Code, Line, FileLine, FileNameBufferLength, FileName);
}
