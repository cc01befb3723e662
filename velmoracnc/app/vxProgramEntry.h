// The program entry of velmoracnc: what runs between the process start and its end. It parses the command line,
// creates the application object, starts the machine manager (ApplicationStartUp), runs the headless service mode
// with "/run_as_api_server" (or the windowed mode otherwise), and shuts the machine manager down again.
#pragma once

// The whole run; the process's exit code (0 after a normal end).
int RunVelmoraCNC(int argc, char** argv);
