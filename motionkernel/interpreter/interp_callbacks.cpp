// The interpreter's side of the canon callbacks.
#include <cstdio>
#include <cstring>

#include "compiler.h"

void interp_runtime_data_callback(void* interpreter, uint32_t code, const double* values) {
  auto* st = static_cast<InterpreterState*>(interpreter);
  if (!st) return;
  // A null pointer announces that data is awaited and raises the flag. A later call with values
  // stores them and clears it, even when the code matches no case.
  if (!values) {
    st->runtime_data_wait = 1;
    return;
  }
  double* p = st->parameters;
  switch (code) {
    case CANON_CMD_WAIT_INPUT:
      p[5720] = values[0];
      // #5740 is also the first number of the input group, so either kind of read overwrites it.
      p[5740] = values[0];
      p[5722] = values[1];
      break;
    case CANON_CMD_USER_MESSAGE_INSTRUCTION:
    case CANON_CMD_USER_MEDIA_PATH_INSTRUCTION:
      for (int i = 0; i < 10; ++i) p[5730 + i] = values[i];
      p[5721] = values[0];
      break;
    case CANON_CMD_READ_INPUT_GROUP:
      for (int i = 0; i < 16; ++i) p[5740 + i] = values[i];
      break;
    default: break;
  }
  st->runtime_data_wait = 0;
}

void interp_canon_error_callback(void* interpreter, int32_t code) {
  auto* st = static_cast<InterpreterState*>(interpreter);
  if (st) st->canon_error = code;
}

int interp_trace_writer(void* file, const char* text) {
  auto* f = static_cast<FILE*>(file);
  // A missing file or text counts as success; only a failed write gives -1.
  if (!f || !text) return 0;
  return std::fputs(text, f) < 0 ? -1 : 0;
}

void interp_bind_canon(InterpreterState* st, CanonMessageFn trace) {
  CanonState* cs = st->canon;
  cs->user = st;
  cs->message = trace;
  cs->runtime_data_callback = interp_runtime_data_callback;
  cs->error_callback = interp_canon_error_callback;
  // The canon layer shares the interpreter's table and holds st itself, so st must outlive its use
  // of them.
  cs->tool_table = st->tool_table;
}

void gcode_check_restart_line(InterpreterState* st, uint32_t line) { canon_check_restart_line(st->canon, line); }
