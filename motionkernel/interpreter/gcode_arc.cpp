// Arc moves (G2, G3).
#include "gcode.h"

int gcode_convert_arc(int32_t, GcodeBlock*, InterpreterState*) { return 20; }
