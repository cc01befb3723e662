#pragma once
// The compiler around the interpreter: settings by key, the compile loop, the error record
// and its texts, the write-back of the parameter and tool files, the interpreter's canon
// callbacks and its small helpers.
#include <cstdint>

#include "interp_state.h"

// ---- settings ------------------------------------------------------------------------------
// (key, type code, value text) -> 0 accepted, 1 rejected; keys the interpreter does not know
// go to the canon layer, whose result (0, 1, -1) is returned.
int compiler_apply_setting(InterpreterState* st, const char* key, int32_t type, const char* value);
// Parses 32 hex digits into a 16-byte key. false when the text is not such a key.
bool compiler_parse_key(const char* text, uint8_t key[16]);
// The built-in program key, built at run time.
void compiler_builtin_program_key(uint8_t key[16]);

// ---- compile loop and errors ---------------------------------------------------------------
// What one run of the compile loop ended with.
enum CompileLoopResult : int {
  COMPILE_LOOP_ENDED = 0,             // the program ended
  COMPILE_LOOP_ERROR = 1,             // an error is recorded
  COMPILE_LOOP_ABORTED = 2,           // the caller asked it to stop
  COMPILE_LOOP_WAITING_RUNTIME = -1,  // stopped at a request for runtime data
};
int compiler_run(CompilerContext* cc, uint8_t block_delete);
void compiler_record_error(CompilerContext* cc, int32_t code);
// Library text of an interpreter error code ("Unknown error, bad error code" outside 3 .. 196).
const char* compiler_error_text(int32_t code);
// Formats into a 256-byte buffer and hands it to the compiler message callback.
void compiler_error_printf(CompilerContext* cc, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void compiler_message_printf(CompilerContext* cc, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
// Notification hook of the interpreter: three values to the message callback as text. 0.
int compiler_notify(CompilerContext* cc, int32_t a, int32_t b, int32_t c);
// Writes the numbered parameters and the tool table beside their files with ".new" appended.
// Either name may be null (skipped).
enum FilesWriteResult : int {
  FILES_WRITTEN = 0,
  FILES_PARAMETER_FILE_FAILED = 3,
  FILES_TOOL_FILE_FAILED = 4,
};
int compiler_write_parameter_and_tool_files(CompilerContext* cc, const char* parameter_file, const char* tool_file);

// ---- canon callbacks of the interpreter ------------------------------------------------------
void interp_runtime_data_callback(void* interpreter, uint32_t code, const double* values);
void interp_canon_error_callback(void* interpreter, int32_t code);
// Trace sink writing to a FILE* given as user data.
int interp_trace_writer(void* file, const char* text);
// Binds the canon layer to the interpreter (user data, runtime-data and error callbacks, tool table).
void interp_bind_canon(InterpreterState* st, CanonMessageFn trace);
// Restart by line: starts the canon output once the line just read reaches the restart line.
void gcode_check_restart_line(InterpreterState* st, uint32_t line);

// ---- helpers -------------------------------------------------------------------------------
// true when x lies within 0.0001 of an integer; out gets it (else the integer part rounded down).
bool gcode_value_to_int(double x, int32_t* out);
// The same for a non-negative 64-bit result; false for negative values and NaN (out 0 when not integral).
bool gcode_value_to_index(double x, uint64_t* out);
bool double_to_exact_int(double x, int32_t* out);
bool double_to_exact_uint(double x, uint64_t* out);
// 1 when the text at its position spells the keyword (blanks skipped, letters folded, with
// skip_slash also "/" before the first matched character), else 0.
int gcode_match_keyword(const char* text, const char* keyword, bool skip_slash);
bool line_starts_with_word(const char* line, const char* word, bool skip_slash);

struct Quaternion {
  double w, x, y, z;
};
Quaternion euler_to_quaternion(double a, double b, double c);
void quaternion_rotate(const Quaternion& q, const double v[3], double out[3]);

// Opens a file with a stream buffer as large as the file (2 bytes .. 512 MiB); null when the file
// cannot be opened or examined, or is empty.
FILE* open_file_buffered(const char* path, const char* mode);
// Next line of the current program file into buf (256 bytes): a plain line of at most 255 characters
// with its line end, or one deciphered record of an enciphered file. null at the end or on a bad record. length (when
// given) receives the bytes read, NUL bytes inside the line included.
char* gcode_read_program_line(InterpreterState* st, char* buf, size_t* length = nullptr);
// false when the line holds a byte that is no text: a control character other than tab, CR, LF and form feed.
bool gcode_line_is_text(const char* line, size_t length);
// Plain files: consumes the rest of the current line. 0.
int gcode_skip_line_rest(InterpreterState* st);
// Back to the previous file level (not below 0) without closing.
void gcode_pop_file_level(InterpreterState* st);
// Axis words against the axes-enabled mask: 209 X .. 214 C, else 0.
int gcode_check_axis_words(const GcodeBlock* block);
int gcode_check_axis_words_mask(const GcodeBlock* block, uint16_t mask);
// Fills the current tool record in program units from a tool-table entry.
void gcode_tool_to_program_units(InterpreterState* st, const ToolTableEntry* entry);
bool oword_location_add(LocationList* list, int32_t kind, uint32_t key, uint32_t position, uint32_t line);
bool oword_location_add_named(LocationList* list, int32_t kind, uint32_t key, uint32_t position, uint32_t line,
                              const char* name);
