// Axis offsets: G52 and the G92 family.
#include "gcode.h"

int gcode_convert_axis_offsets(int32_t, GcodeBlock*, InterpreterState*) { return 28; }
