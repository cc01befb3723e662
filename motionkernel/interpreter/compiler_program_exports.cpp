// Exported functions that prepare the compiler and compile: Init, compiling a program file (and
// continuing it after runtime data), one MDI line, the user macro folder, the interpolator link,
// the current position, the user's compile-time error message and program encipherment.
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "compiler.h"
#include "gcode.h"
#include "mk_compiler.h"
#include "mk_interpolator.h"
#include "mk_library.h"
#include "mk_text.h"
#include "program.h"

namespace {

constexpr size_t kDirectoryLimit = 247;

const char* or_null(const char* text) { return text && text[0] ? text : nullptr; }

char* copy_text(const char* text) {
  if (!text) return nullptr;
  const size_t n = std::strlen(text) + 1;
  char* copy = static_cast<char*>(std::malloc(n));
  if (copy) std::memcpy(copy, text, n);
  return copy;
}

void message_writer(void* user, const char* text) {
  auto* f = static_cast<FILE*>(user);
  if (f && text) {
    std::fputs(text, f);
    std::fflush(f);
  }
}

int trace_writer(void*, const char* text) {
  LibraryState* lib = get_library_state();
  return lib ? interp_trace_writer(lib->trace_file, text) : 0;
}

void release_names(LibraryState* lib, CompilerContext* cc) {
  library_release_init_files(lib);
  cc->message_user = nullptr;
}

// Records an error of the set-up (no program runs yet) and reports it like a compile error.
int init_failure(LibraryState* lib, CompilerContext* cc, int32_t code, int result) {
  if (code) {
    cc->error_code = code;
    cc->error_line = 0;
    cc->error_line_in_file = 0;
    cc->error_file_name[0] = '\0';
    compiler_message_printf(cc, "%d,%d\n", 0, code);
    compiler_message_printf(cc, "%s\n", compiler_error_text(code));
  }
  release_names(lib, cc);
  return result;
}

bool open_trace(LibraryState* lib, CanonState* cs) {
  if (!lib->trace_file_name) return true;
  if (!lib->trace_file) lib->trace_file = std::fopen(lib->trace_file_name, "w");
  if (!lib->trace_file) return false;
  cs->message = trace_writer;
  return true;
}

// Directory with a path separator at its end, or false when it is too long.
bool store_directory(char* dest, const char* dir) {
  const size_t n = std::strlen(dir);
  if (n > kDirectoryLimit) return false;
  std::memcpy(dest, dir, n + 1);
  if (n > 0 && dest[n - 1] != '/' && dest[n - 1] != '\\') {
    dest[n] = '/';
    dest[n + 1] = '\0';
  }
  return true;
}

int32_t compile_result(CompilerContext* cc, int loop_result) {
  if (loop_result == COMPILE_LOOP_WAITING_RUNTIME) return VELMORA_CNC_COMPILE_WAITING_DATA;
  LibraryState* lib = get_library_state();
  switch (compiler_write_parameter_and_tool_files(cc, lib->parameter_file, lib->tool_file)) {
    case FILES_WRITTEN: break;
    case FILES_PARAMETER_FILE_FAILED: return VELMORA_CNC_COMPILE_PARAMETER_FILE_FAILED;
    case FILES_TOOL_FILE_FAILED: return VELMORA_CNC_COMPILE_TOOL_FILE_FAILED;
    default: return VELMORA_CNC_COMPILE_FAILED;
  }
  switch (loop_result) {
    case COMPILE_LOOP_ENDED: return VELMORA_CNC_COMPILE_DONE;
    case COMPILE_LOOP_ERROR: return VELMORA_CNC_COMPILE_ERROR;
    case COMPILE_LOOP_ABORTED: return VELMORA_CNC_COMPILE_ABORTED;
    default: return VELMORA_CNC_COMPILE_FAILED;
  }
}

}  // namespace

int32_t VelmoraCncCompilerInit(const char* parameter_file, const char* tool_file, const char* directory,
                               const char* trace_file, const char* message_file, uint16_t axes_enabled) {
  CompilerContext* cc = library_compiler();
  LibraryState* lib = get_library_state();
  if (!cc || !lib) return VELMORA_CNC_INIT_FAILED;
  InterpreterState* st = cc->interpreter;
  // Arguments
  if (!parameter_file || !tool_file || !directory) return VELMORA_CNC_INIT_MISSING_ARGUMENT;
  for (const char* name : {parameter_file, tool_file}) {
    FILE* f = std::fopen(name, "r");
    if (!f)
      return name == parameter_file ? VELMORA_CNC_INIT_PARAMETER_FILE_MISSING : VELMORA_CNC_INIT_TOOL_FILE_MISSING;
    std::fclose(f);
  }
  struct stat info {};
  if (stat(directory, &info) != 0 || !S_ISDIR(info.st_mode)) return VELMORA_CNC_INIT_NO_DIRECTORY;
  // Trace file created empty, message file opened
  trace_file = or_null(trace_file);
  message_file = or_null(message_file);
  if (lib->trace_file) {
    std::fclose(lib->trace_file);
    lib->trace_file = nullptr;
  }
  if (trace_file) {
    if (FILE* t = std::fopen(trace_file, "w")) std::fclose(t);
  }
  if (lib->message_file) std::fclose(lib->message_file);
  lib->message_file = message_file ? std::fopen(message_file, "w") : nullptr;
  // Names kept for the write-back
  std::free(lib->parameter_file);
  std::free(lib->tool_file);
  std::free(lib->trace_file_name);
  lib->parameter_file = copy_text(parameter_file);
  lib->tool_file = copy_text(tool_file);
  lib->trace_file_name = trace_file ? copy_text(trace_file) : nullptr;
  // Context
  compiler_set_abort(cc, false);
  cc->mdi_flag = 0;
  cc->error_code = 0;
  cc->error_line = 0;
  cc->error_line_in_file = 0;
  cc->error_file_name[0] = '\0';
  cc->message = message_writer;
  cc->message_user = lib->message_file;
  if (!lib->parameter_file || !lib->tool_file || (trace_file && !lib->trace_file_name))
    return init_failure(lib, cc, 0, VELMORA_CNC_INIT_FAILED);
  // Canon buffer and texts
  canon_release_buffers();
  if (canon_buffer_create() != 0) return init_failure(lib, cc, 0, VELMORA_CNC_INIT_FAILED);
  // Interpreter state (settings and links kept)
  CanonState* cs = st->canon;
  cs->message = nullptr;
  canon_queue_reset(st->queue);
  interp_state_reset(st);
  st->file_depth = 0;
  st->current_file = &st->file_stack[0];
  st->current_line_counter = &st->file_stack[0].line_counter;
  // Parameter and tool files
  if (interp_read_parameter_file(st, parameter_file))
    return init_failure(lib, cc, GCODE_ERR_FAILED_TO_LOAD_PARAMETERS_FILE, VELMORA_CNC_INIT_BAD_PARAMETER_FILE);
  if (interp_read_tool_file(st, tool_file))
    return init_failure(lib, cc, GCODE_ERR_FAILED_TO_LOAD_TOOLS_TABLE_FILE, VELMORA_CNC_INIT_BAD_TOOL_FILE);
  // Trace file
  if (trace_file) {
    lib->trace_file = std::fopen(trace_file, "w");
    if (!lib->trace_file) return init_failure(lib, cc, GCODE_ERR_CANNOT_OPEN_LOG_FILE, VELMORA_CNC_INIT_FAILED);
  }
  // Canon layer
  canon_state_reset(cs);
  interp_bind_canon(st, lib->trace_file ? trace_writer : nullptr);
  cs->restart_hook = st->settings.restart_subprogram ? interp_restart_hook : nullptr;
  cs->settings.max_tools = kToolTableSize - 1;  // pockets 0 to 9998 of the loaded table
  cs->output_enabled = 1;                       // the initial state is written to the buffer
  // Tool in the spindle
  int32_t spindle_id = 1, spindle_slot = 1;
  if (cs->settings.tool_change_enabled) {
    spindle_id = st->tool_table[0].tool_id;
    spindle_slot = 0;
    if (spindle_id != 0) {
      spindle_slot = -1;
      for (int32_t p = 1; p < kToolTableSize - 1; ++p)
        if (st->tool_table[p].tool_id == spindle_id) {
          spindle_slot = p;
          break;
        }
      if (spindle_slot < 0) {
        st->canon_error = CANON_ERROR_TOOL_NOT_FOUND;
        return init_failure(lib, cc, GCODE_ERR_CANON_INIT, VELMORA_CNC_INIT_FAILED);
      }
    }
  }
  cs->spindle_tool_id = cs->current_tool_id = spindle_id;
  cs->spindle_tool_slot = cs->current_slot = spindle_slot;
  st->current_slot = spindle_slot;
  st->current_tool.tool_id = spindle_id;
  // Folders and axes
  if (!store_directory(st->system_directory, directory))
    return init_failure(lib, cc, GCODE_ERR_CANON_INIT, VELMORA_CNC_INIT_FAILED);
  st->axes_enabled = axes_enabled;
  st->grouped_axes = axes_enabled;
  // Initial state
  if (const int r = interp_set_initial_state(st)) {
    return init_failure(lib, cc, r > 0 ? r : 0,
                        r == GCODE_ERR_FAILED_TO_LOAD_PARAMETERS_FILE    ? VELMORA_CNC_INIT_BAD_PARAMETER_FILE
                        : r == GCODE_ERR_FAILED_TO_LOAD_TOOLS_TABLE_FILE ? VELMORA_CNC_INIT_BAD_TOOL_FILE
                                                                         : VELMORA_CNC_INIT_FAILED);
  }
  // Marks
  st->main_line = 0;
  st->end_line = 0;
  st->restart_line = 0;
  st->restart_mark = 0;
  st->mdi_mark = 0;
  st->canon_error = 0;
  st->runtime_data_wait = 0;
  st->user_error_message[0] = '\0';
  cc->mdi_flag = 0;
  compiler_bind_driver(cc);
  return VELMORA_CNC_INIT_READY;
}

int32_t VelmoraCncCompilerSetUserMacroDirectory(const char* directory) {
  CompilerContext* cc = library_compiler();
  if (!cc) return -1;
  InterpreterState* st = cc->interpreter;
  if (!directory || !directory[0]) {
    st->user_macro_directory[0] = '\0';
    return 0;
  }
  return store_directory(st->user_macro_directory, directory) ? 0 : 1;
}

int32_t VelmoraCncLinkCompilerAndInterpolator(void* handle) {
  CompilerContext* cc = library_compiler();
  if (!cc) return -1;
  CompilerSettings& s = cc->interpreter->settings;
  s.interpolator_forward = handle;
  s.interpolator_inverse = handle;
  s.forward_kinematics = handle ? VelmoraCncForwardKinematics : nullptr;
  s.inverse_kinematics = handle ? VelmoraCncInverseKinematics : nullptr;
  return 0;
}

int32_t VelmoraCncCompilerCompileFromFile(const char* path, uint8_t block_delete, uint32_t restart_line) {
  CompilerContext* cc = library_compiler();
  LibraryState* lib = get_library_state();
  if (!cc || !lib) return VELMORA_CNC_COMPILE_FAILED;
  InterpreterState* st = cc->interpreter;
  CanonState* cs = st->canon;
  // A fresh stream
  if (canon_buffer_reset() != 0) return init_failure(lib, cc, 0, VELMORA_CNC_COMPILE_FAILED);
  compiler_bind_driver(cc);
  cc->error_code = 0;
  cc->error_line = 0;
  cc->error_line_in_file = 0;
  cc->error_file_name[0] = '\0';
  // The program at level 0
  gcode_close_all_files(st);
  st->file_depth = -1;
  st->call_level = 0;
  if (const int r = gcode_open_program_file(st, path)) {
    st->file_depth = 0;
    st->current_file = &st->file_stack[0];
    st->current_line_counter = &st->file_stack[0].line_counter;
    compiler_record_error(cc, r);
    release_names(lib, cc);
    return VELMORA_CNC_COMPILE_ERROR;
  }
  // Marks of this compile. The main-program lines count from the file's first line: a "%" line that opened the
  // program counts too, so that the line of a block (in the stream, the board's report and an error) is the line the
  // operator finds in the editor.
  st->main_line = st->file_stack[0].line_counter;
  st->main_file_mark = 1;
  st->raw_line[0] = '\0';
  st->restart_line = restart_line;
  st->restart_mark = (restart_line != 0 || st->settings.forced_first_cmd_id != 0) ? 1 : 0;
  st->end_line = 0;
  st->mdi_mark = 0;
  st->runtime_data_wait = 0;
  st->start_subprogram_started = 0;
  st->restart_output_held = 0;
  st->canon_error = 0;
  cc->mdi_flag = 0;
  // The restart subprogram is told the words of the last arc before the restart point: record them whenever it can
  // run, and forget the arcs of an earlier compile.
  st->restart_record_arcs = cs->restart_hook ? 1 : 0;
  std::memset(st->restart_arc_given, 0, sizeof(st->restart_arc_given));
  // Deferred queue and the canon layer's modal values
  canon_queue_reset(st->queue);
  if (const int r = compiler_sync_from_canon(st)) {
    compiler_record_error(cc, r);
    return compile_result(cc, COMPILE_LOOP_ERROR);
  }
  // Trace file
  if (!open_trace(lib, cs)) {
    compiler_record_error(cc, GCODE_ERR_CANNOT_OPEN_LOG_FILE);
    return VELMORA_CNC_COMPILE_ERROR;
  }
  // Where the output starts
  canon_configure_restart(cs, restart_line, st->settings.forced_first_cmd_id);
  // The compile loop and the write-back
  return compile_result(cc, compiler_run(cc, block_delete));
}

int32_t VelmoraCncCompilerContinueCompileFromFile(uint8_t block_delete) {
  CompilerContext* cc = library_compiler();
  if (!cc) return VELMORA_CNC_COMPILE_FAILED;
  InterpreterState* st = cc->interpreter;
  st->runtime_data_wait = 0;
  return compile_result(cc, compiler_run(cc, block_delete));
}

int32_t VelmoraCncCompilerInterpretMdiCommand(const char* text) {
  CompilerContext* cc = library_compiler();
  if (!cc) return VELMORA_CNC_COMPILE_FAILED;
  InterpreterState* st = cc->interpreter;
  CanonState* cs = st->canon;
  compiler_bind_driver(cc);
  // Counters of an MDI line
  cs->header_line = 0;
  cs->main_line = 0;
  cs->current_id = 0;
  cs->first_id = 0;
  cs->restart_pending = 0;
  st->main_line = 0;
  canon_message_printf(cs, cs->settings.external_data_handling ? "DEBUG: External data handling enabled\n"
                                                               : "DEBUG: External data handling disabled\n");
  // INIT_CANON, the MDI flag, the canon layer's modal values
  canon_start_output(cs, false, 0, kCanonNoTarget);
  cc->mdi_flag = 1;
  st->runtime_data_wait = 0;
  if (const int r = compiler_sync_from_canon(st)) {
    compiler_record_error(cc, r);
    return VELMORA_CNC_COMPILE_ERROR;
  }
  // The line as one block
  int r = gcode_read_block(st, 0, text ? text : "");
  if (r == -1) return VELMORA_CNC_COMPILE_FAILED;
  if (r == 1 || r > 3) {
    compiler_record_error(cc, r);
    return VELMORA_CNC_COMPILE_ERROR;
  }
  if (r == 0) {
    st->restart_result = 0;
    r = gcode_run_block(st);
    if (r > 2) {
      compiler_record_error(cc, r);
      return VELMORA_CNC_COMPILE_ERROR;
    }
    if (st->runtime_data_wait) return VELMORA_CNC_COMPILE_FAILED;
  }
  // A subprogram file opened by the line runs to its end
  if (st->current_file && st->current_file->file) {
    // The loop's ended, error and aborted results are the compile results of the same numbers.
    const int loop = compiler_run(cc, 0);
    return loop == COMPILE_LOOP_WAITING_RUNTIME ? VELMORA_CNC_COMPILE_FAILED : loop;
  }
  return VELMORA_CNC_COMPILE_DONE;
}

int32_t VelmoraCncCompilerSetCurrentPosition(double* position) {
  CompilerContext* cc = library_compiler();
  if (!cc) return -1;
  if (!position) return 0;
  InterpreterState* st = cc->interpreter;
  CanonState* cs = st->canon;
  const double u = gcode_unit_factor(st);
  double values[6];
  if (st->tcp_at_start) {
    const CompilerSettings& s = st->settings;
    if (!s.forward_kinematics) return 0;
    const int32_t tlo = st->active_g_codes[G_GROUP_TOOL_LENGTH];
    double tool[3] = {0, 0, 0};
    if (tlo == 434 || tlo == 437)
      for (int i = 0; i < 3; ++i) tool[i] = st->tool_offsets[i] / u * 1000.0;
    double in[6], out[6];
    for (int i = 0; i < 6; ++i) in[i] = position[i] * 1000.0;
    if (s.forward_kinematics(s.interpolator_forward, in, tool, out) != 0) return 0;
    for (int i = 0; i < 6; ++i) values[i] = out[i] * 0.001 * (i < 3 ? u : 1.0);
  } else {
    for (int i = 0; i < 6; ++i) {
      values[i] = position[i] * (i < 3 ? u : 1.0) - cs->origin_offsets[i];
      position[i] = values[i];
    }
  }
  // the canon layer keeps positions less the origin offsets, subtracted once
  for (int i = 0; i < 6; ++i) {
    const double v = st->tcp_at_start ? values[i] - cs->origin_offsets[i] : values[i];
    cs->current_position[i] = v;
    st->current_position[i] = v;
  }
  for (int i = 0; i < 6; ++i) {
    cs->parameters_5081[i] = st->parameters[5081 + i];
    cs->machine_position[i] = st->parameters[5081 + i];
  }
  return 0;
}

int32_t VelmoraCncCompilerGetUserCompileTimeErrorMessage(uint32_t length, char* buffer) {
  // Without a compiler there is no message: an empty text and 1.
  CompilerContext* cc = library_compiler();
  const char* text = cc ? cc->interpreter->user_error_message : "";
  // At most `length` bytes; the rest of the buffer is filled with zeros, no terminator when the
  // message fills it.
  const size_t n = strnlen(text, kLineBuffer);
  if (buffer && length) {
    const size_t copy = n < length ? n : length;
    std::memcpy(buffer, text, copy);
    std::memset(buffer + copy, 0, length - copy);
  }
  return n ? 0 : 1;
}

int32_t VelmoraCncCompilerEncryptFile(const char* source, const uint8_t* key, const char* destination) {
  CompilerContext* cc = library_compiler();
  if (!cc) return -1;
  return program_encrypt_file(cc->interpreter, source, key, destination);
}
