// velmoracnc: the operator program.
#include "vxProgramEntry.h"

int main(int argc, char** argv) { return RunVelmoraCNC(argc, argv); }
