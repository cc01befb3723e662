// Cutter radius compensation: switching on, compensated straight moves, exit.
#include "gcode.h"

int gcode_convert_cutter_comp_on(int32_t, GcodeBlock*, InterpreterState*) { return 33; }

int gcode_convert_straight_comp(int32_t, GcodeBlock*, InterpreterState*, const double*) { return 33; }

int gcode_cutter_comp_exit(InterpreterState*) { return 33; }
