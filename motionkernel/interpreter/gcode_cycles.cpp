// Canned cycles (G73, G74, G81 to G89).
#include "gcode.h"

int gcode_convert_cycle(int32_t, GcodeBlock*, InterpreterState*) { return 36; }
