// The plain C interface between the OPC UA host (TOPCUAServer) and the module that embeds the Python interpreter
// (libvx_opcua_python.so). The host loads the module at run time, so that the program itself does not depend on
// libpython when it starts; only C types cross the boundary, and texts are UTF-8.
#pragma once

#include <stddef.h>

extern "C" {

// Bumped whenever a structure or a signature below changes; the host refuses a module of another version.
#define VX_OPCUA_PYTHON_INTERFACE_VERSION 1

// Receives one text (Size bytes, no terminating zero needed).
typedef void (*TOPCUAPythonTextSink)(void* Sink, const char* Text, size_t Size);

// Outcome of an evaluation handed back to the module.
enum TOPCUAPythonEvaluation { opeAnswered = 0, opeFailed = 1 };

// What the embedded module cnc_direct_access reaches in the host. Every call may come from any interpreter thread.
struct TOPCUAPythonHostCalls {
  void* Context;
  // Evaluates one request and hands the answer to Answer (opeAnswered), or the reason of an error (opeFailed). Called
  // without the interpreter's lock: the host may wait for the main thread meanwhile.
  int (*Evaluate)(void* Context, const char* Request, size_t RequestSize, TOPCUAPythonTextSink Answer, void* Sink);
  // Nonzero once the host asks the script to end.
  int (*RequestToQuit)(void* Context);
  // One line of the script's error output (tracebacks among them), for the CNC log.
  void (*LogLine)(void* Context, const char* Text, size_t Size);
};

// One run of the script.
struct TOPCUAPythonRun {
  const char* Environment;   // the Python environment (a virtual environment folder); empty: the interpreter's own
  const char* ScriptFolder;  // put first on sys.path at the first run of a host
  const char* ScriptFile;    // __file__, and executed in the main module
  const char* const* Argv;   // sys.argv, element by element
  int Argc;
  int FirstRunOfHost;  // nonzero: the host has not run the script before
};

// Result of a run.
enum TOPCUAPythonRunResult { oprEnded = 0, oprRaised = 1, oprNoInterpreter = 2 };

typedef int (*TOPCUAPythonInterfaceVersionFn)();
// Runs the script on the calling thread and returns when it ends (TOPCUAPythonRunResult). The interpreter is
// initialised at the first call of the process and never finalised. What went wrong is written through LogLine.
typedef int (*TOPCUAPythonRunFn)(const TOPCUAPythonHostCalls* Host, const TOPCUAPythonRun* Run);

// The names under which the module exports the two functions.
#define VX_OPCUA_PYTHON_INTERFACE_VERSION_SYMBOL "vx_opcua_python_interface_version"
#define VX_OPCUA_PYTHON_RUN_SYMBOL "vx_opcua_python_run"
}
