// The compile loop, the error record with its report, and the write-back of the numbered
// parameters and the tool table.

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "compiler.h"
#include "mk_file.h"
#include "mk_text.h"

namespace {

void end_program(CompilerContext* cc, bool write_end) {
  if (cc->driver.end_program) cc->driver.end_program(cc->interpreter, write_end);
}

void vmessage(CompilerContext* cc, const char* fmt, va_list args) {
  if (!cc || !cc->message || !cc->message_user) return;
  char text[kLineBuffer];
  mk_vformat(text, sizeof(text), fmt, args);
  cc->message(cc->message_user, text);
}

}  // namespace

void compiler_error_printf(CompilerContext* cc, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  vmessage(cc, fmt, args);
  va_end(args);
}

void compiler_message_printf(CompilerContext* cc, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  vmessage(cc, fmt, args);
  va_end(args);
}

int compiler_notify(CompilerContext* cc, int32_t a, int32_t b, int32_t c) {
  compiler_message_printf(cc, "%d,%d,%d\n", a, b, c);
  return 0;
}

void compiler_record_error(CompilerContext* cc, int32_t code) {
  InterpreterState* st = cc->interpreter;
  cc->error_code = code;
  // The error's line is the line of the main program file the operator finds in the editor: the main file's own line
  // count, which a return from a subprogram of the same file, a loop or a label search sets back. The main-program
  // line counter counts every line read (the stream's command ids must keep growing), so after such a jump back it
  // is ahead of the editor. An MDI text has no file line.
  cc->error_line = static_cast<int32_t>(cc->mdi_flag ? st->main_line : st->file_stack[0].line_counter);
  const FileStackEntry* file = st->current_file;
  // A failed block has already closed its file; a subprogram file is still named, with the line reached in it,
  // since the main program's line alone does not say where in which file the error is.
  const bool named = file && (file->file || (st->file_depth > 0 && file->name[0]));
  cc->error_line_in_file = named ? static_cast<int32_t>(file->line_counter) : 0;
  mk_copy_text(cc->error_file_name, sizeof(cc->error_file_name), named ? file->name : "");
  if (cc->message && cc->message_user) {
    compiler_error_printf(cc, "%d,%d\n", cc->error_line, code);
    compiler_error_printf(cc, "%s\n", compiler_error_text(code));
    char line[512];
    mk_copy_text(line, sizeof(line), st->raw_line);
    compiler_error_printf(cc, "%s\n", line);
  }
  end_program(cc, true);
}

int compiler_run(CompilerContext* cc, uint8_t block_delete) {
  InterpreterState* st = cc->interpreter;
  const CompilerDriver& d = cc->driver;
  if (d.sync_from_canon) {
    int r = d.sync_from_canon(st);
    if (r > GCODE_END_OF_PROGRAM) {
      compiler_record_error(cc, r);
      return st->runtime_data_wait ? COMPILE_LOOP_WAITING_RUNTIME : COMPILE_LOOP_ERROR;
    }
  }
  if (st->settings.start_subprogram && !st->start_subprogram_started) {
    st->start_subprogram_started = 1;
    st->main_file_mark = 0;
    if (d.call_system_subprogram && d.call_system_subprogram(st, "start.ngc") == 0) {
      st->parameters[1] = static_cast<double>(st->restart_line);
      st->parameters[2] = static_cast<double>(st->settings.forced_first_cmd_id);
    }
  }
  if (!d.read_block || !d.run_block) {  // nothing to read the program with
    compiler_record_error(cc, GCODE_ERR_FILE_NOT_OPEN);
    return st->runtime_data_wait ? COMPILE_LOOP_WAITING_RUNTIME : COMPILE_LOOP_ERROR;
  }
  int result = 0;
  bool aborted = true;
  while (!compiler_abort_requested(cc)) {
    if (st->runtime_data_wait) return COMPILE_LOOP_WAITING_RUNTIME;
    int r = d.read_block(st, block_delete);
    if (r == -1) return COMPILE_LOOP_WAITING_RUNTIME;
    if (r == GCODE_NO_BLOCK) continue;
    if (r == GCODE_END_OF_PROGRAM) {
      end_program(cc, true);
      return st->runtime_data_wait ? COMPILE_LOOP_WAITING_RUNTIME : COMPILE_LOOP_ENDED;
    }
    if (r == GCODE_OK || r == GCODE_EXIT) r = d.run_block(st);
    if (r > GCODE_END_OF_PROGRAM) {
      compiler_record_error(cc, r);
      result = r;
      aborted = false;
      break;
    }
    if (r == GCODE_EXIT) {
      result = GCODE_EXIT;
      aborted = false;
      break;
    }
  }
  if (aborted) {
    end_program(cc, true);
    return COMPILE_LOOP_ABORTED;
  }
  if (!cc->mdi_flag) end_program(cc, result > GCODE_END_OF_PROGRAM);
  if (st->runtime_data_wait) return COMPILE_LOOP_WAITING_RUNTIME;
  return result > GCODE_END_OF_PROGRAM ? COMPILE_LOOP_ERROR : COMPILE_LOOP_ENDED;
}

int compiler_write_parameter_and_tool_files(CompilerContext* cc, const char* parameter_file, const char* tool_file) {
  InterpreterState* st = cc->interpreter;
  if (parameter_file) {
    if (std::strlen(parameter_file) > 251) {
      compiler_message_printf(cc, "File name is too long\n");
      return FILES_PARAMETER_FILE_FAILED;
    }
    std::string name = std::string(parameter_file) + ".new";
    bool ok = mk_write_replacing(name.c_str(), [st](FILE* f) {
      for (int n = 4000; n < kNumberedParameters; ++n) {
        if (std::isnan(st->parameters[n])) continue;
        if (std::fprintf(f, "%d\t%.17g\n", n, st->parameters[n]) < 0) return false;
      }
      return true;
    });
    if (!ok) {
      compiler_message_printf(cc, "Cannot open parameter file %s\n", name.c_str());
      return FILES_PARAMETER_FILE_FAILED;
    }
  }
  if (tool_file) {
    if (std::strlen(tool_file) > 251) {
      compiler_message_printf(cc, "File name is too long\n");
      return FILES_TOOL_FILE_FAILED;
    }
    std::string name = std::string(tool_file) + ".new";
    const int32_t count = (st->tool_max > 0 && st->tool_max <= kToolTableSize) ? st->tool_max : kToolTableSize;
    bool ok = mk_write_replacing(name.c_str(), [st, count](FILE* f) {
      if (std::fputs("Slot\tToolId\tToolType\tDiameter[mm]\tToolOffsetX[mm]\tToolOffsetY[mm]\tToolOffsetZ[mm]\t"
                     "ToolParam1\tToolParam2\tToolParam3\n\n",
                     f) < 0)
        return false;
      for (int32_t p = 0; p < count; ++p) {
        const ToolTableEntry& t = st->tool_table[p];
        if (p != 0 && t.tool_id == 0) continue;
        if (std::fprintf(f, "%d\t\t%d\t\t%d\t\t%lf\t\t%lf\t\t%lf\t\t%lf\t\t%lf\t\t%lf\t\t%lf\n", p, t.tool_id,
                         t.tool_type, t.diameter, t.offset[0], t.offset[1], t.offset[2], t.param[0], t.param[1],
                         t.param[2]) < 0)
          return false;
      }
      return true;
    });
    if (!ok) {
      compiler_message_printf(cc, "Cannot open parameter file %s\n", name.c_str());
      return FILES_TOOL_FILE_FAILED;
    }
  }
  return FILES_WRITTEN;
}
