// The Python interpreter of the OPC UA host, embedded with pybind11: the module cnc_direct_access that the OPC UA
// server script imports, and the run of the script on the caller's thread. Built as its own loadable module so that
// the program links libpython only when the host starts; it knows the host only through vxOPCUAPythonInterface.h.
//
// One host runs a script at a time: the module reaches it through one process-wide reference, set while its run
// lasts.
#include "vxOPCUAPythonInterface.h"

#include <pybind11/embed.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace py = pybind11;

namespace {

constexpr const char* kNullAnswer = "{\"res\":null}";
constexpr const char* kArgumentsError = "Invalid args, is required an only argument.";

// The host whose script runs; written only with the interpreter's lock held.
const TOPCUAPythonHostCalls* gHost = nullptr;

// Requests that left the interpreter's lock to be evaluated by gHost. A run waits for them before it ends, so that the
// host is never called after it was told that its script ended.
std::mutex gCallsLock;
std::condition_variable gCallsEnded;
int gCallsInFlight = 0;

// The interpreter of the process, initialised once.
std::mutex gInitLock;
bool gInitialised = false;
std::string gInitError;

void LogLine(const TOPCUAPythonHostCalls& Host, const std::string& Line) {
  if (Host.LogLine) Host.LogLine(Host.Context, Line.data(), Line.size());
}

// Every line of Text (CR and LF are line ends), empty lines left out.
void LogLines(const TOPCUAPythonHostCalls& Host, const std::string& Text) {
  size_t start = 0;
  while (start <= Text.size()) {
    size_t end = Text.find_first_of("\r\n", start);
    if (end == std::string::npos) end = Text.size();
    if (end > start) LogLine(Host, Text.substr(start, end - start));
    start = end + 1;
  }
}

void AppendText(void* Sink, const char* Text, size_t Size) { static_cast<std::string*>(Sink)->append(Text, Size); }

[[noreturn]] void RaiseException(const std::string& Message) {
  PyErr_SetString(PyExc_Exception, Message.c_str());
  throw py::error_already_set();
}

// sys.stderr of the interpreter: every complete line goes to the host's CNC log.
class TErrorOutput {
 public:
  size_t Write(const std::string& Text) {
    FPending += Text;
    size_t end;
    while ((end = FPending.find('\n')) != std::string::npos) {
      Emit(FPending.substr(0, end));
      FPending.erase(0, end + 1);
    }
    return Text.size();
  }
  void Flush() {
    if (FPending.empty()) return;
    Emit(FPending);
    FPending.clear();
  }

 private:
  static void Emit(const std::string& Line) {
    if (gHost) LogLines(*gHost, Line);
  }
  std::string FPending;
};

// The object class behind the type CNCInfo.
struct TPyCNCInfo {
  bool Connected = false;  // made from the interpreter: false
};

py::object ApiServerRequest(const py::args& Args) {
  const TOPCUAPythonHostCalls* host = gHost;
  if (!host || host->RequestToQuit(host->Context)) return py::str(kNullAnswer);
  if (Args.size() != 1) throw py::type_error(kArgumentsError);
  std::string request;
  try {
    request = py::str(Args[0]).cast<std::string>();
  } catch (py::error_already_set& e) {
    RaiseException(e.what());
  } catch (const py::cast_error& e) {
    RaiseException(e.what());
  }
  {
    std::lock_guard<std::mutex> lock(gCallsLock);
    ++gCallsInFlight;
  }
  std::string answer;
  int result;
  {
    // The engine waits for the main thread: other interpreter threads go on meanwhile.
    py::gil_scoped_release release;
    result = host->Evaluate(host->Context, request.data(), request.size(), &AppendText, &answer);
    std::lock_guard<std::mutex> lock(gCallsLock);
    if (--gCallsInFlight == 0) gCallsEnded.notify_all();
  }
  if (result != opeAnswered) RaiseException(answer);
  return py::str(answer);
}

}  // namespace

PYBIND11_EMBEDDED_MODULE(cnc_direct_access, m) {
  m.def(
      "request_to_quit",
      [](const py::args&, const py::kwargs&) {
        const TOPCUAPythonHostCalls* host = gHost;
        return !host || host->RequestToQuit(host->Context) != 0;
      },
      "Request to quit script from embedded caller.");
  m.def("api_server_request", &ApiServerRequest, "Evaluate an API Server request.");
  py::class_<TPyCNCInfo>(m, "CNCInfo")
      .def(py::init<>())
      .def_property_readonly(
          "Connected", [](const TPyCNCInfo& Info) { return Info.Connected; }, "Connection state")
      .def(
          "Update", [](TPyCNCInfo& Info) { Info.Connected = !Info.Connected; }, "Update info")
      .def("__repr__", [](const TPyCNCInfo&) { return std::string(); })
      .def("__str__", [](const TPyCNCInfo&) { return std::string(); });
  m.def(
      "CreateCNCInfo", []() { return TPyCNCInfo(); }, "Creates a new instance of type CNCInfo");
}

// The host's own standard error, kept out of cnc_direct_access.
PYBIND11_EMBEDDED_MODULE(_vx_opcua_host_io, m) {
  py::class_<TErrorOutput>(m, "ErrorOutput")
      .def(py::init<>())
      .def("write", &TErrorOutput::Write)
      .def("flush", &TErrorOutput::Flush);
}

namespace {

// With the interpreter's lock held: what the script prints is discarded, a read gets an empty text, and its error
// output goes to the CNC log.
void RedirectStandardStreams() {
  py::module_ sys = py::module_::import("sys");
  py::object open = py::module_::import("builtins").attr("open");
  py::object devnull = py::module_::import("os").attr("devnull");
  sys.attr("stdin") = open(devnull, "r");
  sys.attr("stdout") = open(devnull, "w");
  sys.attr("stderr") = py::module_::import("_vx_opcua_host_io").attr("ErrorOutput")();
}

bool EnsureInterpreter(const TOPCUAPythonHostCalls& Host, const char* Environment) {
  std::lock_guard<std::mutex> lock(gInitLock);
  if (gInitialised) return true;
  if (!gInitError.empty()) {
    LogLine(Host, gInitError);
    return false;
  }
  PyConfig config;
  PyConfig_InitPythonConfig(&config);
  // SIGINT and SIGTERM stay the program's: the interpreter installs no handlers of its own.
  config.install_signal_handlers = 0;
  config.parse_argv = 0;
  PyStatus status = PyStatus_Ok();
  const std::string environment = Environment ? Environment : "";
  // The interpreter finds its virtual environment (pyvenv.cfg) from the executable that it believes it is.
  if (!environment.empty())
    status = PyConfig_SetBytesString(&config, &config.executable, (environment + "/bin/python").c_str());
  if (!PyStatus_Exception(status)) status = Py_InitializeFromConfig(&config);
  PyConfig_Clear(&config);
  if (PyStatus_Exception(status)) {
    gInitError = std::string("Python interpreter not initialised: ") + (status.func ? status.func : "") +
                 (status.func ? ": " : "") + (status.err_msg ? status.err_msg : "exit requested");
    LogLine(Host, gInitError);
    return false;
  }
  try {
    RedirectStandardStreams();
  } catch (const std::exception& e) {
    LogLines(Host, std::string("Python standard streams not redirected: ") + e.what());
  }
  // Every run takes the lock through the thread-state API, the first thread included.
  PyEval_SaveThread();
  gInitialised = true;
  return true;
}

void LogTraceback(const TOPCUAPythonHostCalls& Host, py::error_already_set& Error) {
  const auto orNone = [](const py::object& Value) -> py::object { return Value ? Value : py::none(); };
  try {
    py::object lines =
        py::module_::import("traceback")
            .attr("format_exception")(orNone(Error.type()), orNone(Error.value()), orNone(Error.trace()));
    LogLines(Host, py::str("").attr("join")(lines).cast<std::string>());
  } catch (const std::exception& e) {
    // The traceback could not be formatted: the error's own text at least.
    LogLines(Host, Error.what());
  }
}

// Runs the script in the main module; with the interpreter's lock held. SystemExit with code 0 or None is a normal
// end: nothing of it may reach the interpreter's own exit handling, which would end the program.
int RunScript(const TOPCUAPythonHostCalls& Host, const TOPCUAPythonRun& Run) {
  try {
    py::module_ sys = py::module_::import("sys");
    if (Run.FirstRunOfHost) sys.attr("path").attr("insert")(0, py::str(Run.ScriptFolder));
    py::list argv;
    for (int i = 0; i < Run.Argc; ++i) argv.append(py::str(Run.Argv[i]));
    sys.attr("argv") = argv;
    py::dict globals = py::module_::import("__main__").attr("__dict__");
    globals["__file__"] = py::str(Run.ScriptFile);
    py::module_ builtins = py::module_::import("builtins");
    py::object file = py::module_::import("io").attr("open_code")(py::str(Run.ScriptFile));
    py::object source;
    try {
      source = file.attr("read")();
    } catch (py::error_already_set&) {
      file.attr("close")();
      throw;
    }
    file.attr("close")();
    py::object code = builtins.attr("compile")(source, py::str(Run.ScriptFile), "exec");
    builtins.attr("exec")(code, globals);
    return oprEnded;
  } catch (py::error_already_set& e) {
    if (e.matches(PyExc_SystemExit)) {
      py::object exitCode = e.value().attr("code");
      if (exitCode.is_none() || (py::isinstance<py::int_>(exitCode) && exitCode.cast<long long>() == 0))
        return oprEnded;
      LogLines(Host, "The script exited with " + py::repr(exitCode).cast<std::string>());
      return oprRaised;
    }
    LogTraceback(Host, e);
    return oprRaised;
  } catch (const std::exception& e) {
    LogLines(Host, e.what());
    return oprRaised;
  }
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int vx_opcua_python_interface_version() {
  return VX_OPCUA_PYTHON_INTERFACE_VERSION;
}

namespace {

// The interpreter's lock for one run on the calling thread (whatever thread it is), and the host reference for as long.
class TRunScope {
 public:
  explicit TRunScope(const TOPCUAPythonHostCalls& Host) : FState(PyGILState_Ensure()) { gHost = &Host; }
  ~TRunScope() {
    gHost = nullptr;
    // Requests still under way on other interpreter threads end before the host may go.
    Py_BEGIN_ALLOW_THREADS;
    {
      std::unique_lock<std::mutex> lock(gCallsLock);
      gCallsEnded.wait(lock, []() { return gCallsInFlight == 0; });
    }
    Py_END_ALLOW_THREADS;
    PyGILState_Release(FState);
  }
  TRunScope(const TRunScope&) = delete;
  TRunScope& operator=(const TRunScope&) = delete;

 private:
  PyGILState_STATE FState;
};

}  // namespace

extern "C" __attribute__((visibility("default"))) int vx_opcua_python_run(const TOPCUAPythonHostCalls* Host,
                                                                          const TOPCUAPythonRun* Run) {
  // Nothing may leave this C function as an exception.
  try {
    if (!EnsureInterpreter(*Host, Run->Environment)) return oprNoInterpreter;
    TRunScope scope(*Host);
    const int result = RunScript(*Host, *Run);
    try {
      py::module_::import("sys").attr("stderr").attr("flush")();
    } catch (const std::exception& e) {
      LogLines(*Host, e.what());
    }
    return result;
  } catch (const std::exception& e) {
    LogLines(*Host, std::string("Python run failed: ") + e.what());
    return oprRaised;
  }
}
