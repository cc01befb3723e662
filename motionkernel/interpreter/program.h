#pragma once
// The program side of the compiler: program files on the file stack (plain and enciphered),
// the block reader, subprogram calls and returns, control flow, macro calls, the initial state
// read from the parameter and tool files, and the routines the compile loop is driven with.
#include <cstdint>

#include "interp_state.h"

// ---- program files ---------------------------------------------------------------------------
// Opens a program file one level above the current one (the main program: the caller sets the
// depth to -1 first). ".ngc" files that cannot be opened are looked for as ".ngx" and ".ngy".
// 0, or 4, 66, 80, 82, 170, or 207 when the file stack holds 20 files already.
int gcode_open_program_file(InterpreterState* st, const char* name);
// Closes the current file (key schedule wiped) and returns to the level below (not below 0).
void gcode_close_current_file(InterpreterState* st);
// Closes every open program file from the top down.
void gcode_close_all_files(InterpreterState* st);
// Next block: 0 ready, 2 nothing to run, 3 end, 1000 canon error, else an error code.
// mdi_text null: from the current program file.
int gcode_read_block(InterpreterState* st, uint8_t block_delete, const char* mdi_text);
// Takes over the canon layer's modal values. 0 or 34.
int compiler_sync_from_canon(InterpreterState* st);
// End of a compilation: with write_end the held-back moves and PROGRAM_END are written; the end
// line is recorded, every program file and the canon trace file are closed.
void compiler_end_program(InterpreterState* st, bool write_end);
// Binds the compile loop's routines to the ones of this layer.
void compiler_bind_driver(CompilerContext* cc);

// One line of the current file read during a scan: counts it; long plain lines are skipped to
// their end. raw gets the line as read, norm its normalised form ("" when it does not normalise).
// false at the end of the file.
bool gcode_scan_line(InterpreterState* st, char raw[kLineBuffer], char norm[kLineBuffer]);
// Byte position of the current file (0 without one).
uint32_t gcode_file_position(InterpreterState* st);
// Moves the current file to a byte position with its line counter.
void gcode_file_seek(InterpreterState* st, uint32_t position, uint32_t line);

// ---- subprograms -----------------------------------------------------------------------------
enum SubprogramKind : int { SUBPROGRAM_NUMBER = 0, SUBPROGRAM_USER_M = 1, SUBPROGRAM_USER_G = 2, SUBPROGRAM_NAMED = 3 };
// A call by number, or by name when name is not null. 0 or an error code (202, 207, ...).
int gcode_enter_subprogram(InterpreterState* st, int32_t number, int32_t repeat, const char* name, bool save_parameters,
                           int kind, ReturnHookFn hook);
// M99 and the end of a subprogram file. 0 or 203.
int gcode_return_subprogram(InterpreterState* st);
// Builds the file name of a subprogram inside the subprogram or macro folder. false when the
// name would leave those folders or is too long.
bool gcode_subprogram_path(const InterpreterState* st, int32_t number, const char* name, int kind, char* out,
                           size_t size);
// #1 .. #32 and "_args.x" from the argument words of a block. 0.
int gcode_set_macro_arguments(const GcodeBlock* b, InterpreterState* st);
// #1 .. #32 that hold a value and have an argument letter become "_args.x" of the current level.
int gcode_set_argument_names_from_parameters(InterpreterState* st);
// A system subprogram ("tool_change.ngc", ...) as a call with saved parameters and a hook.
int gcode_call_system_subprogram(InterpreterState* st, const char* name, ReturnHookFn hook);
ReturnHookFn gcode_tool_change_hook();
ReturnHookFn gcode_pallet_shuttle_hook();
// Opens "start.ngc" as a call (the compile loop's system subprogram). 0 or an error code.
int interp_call_start_subprogram(InterpreterState* st, const char* name);
// Restart callback of the canon layer: runs "restart.ngc" at the restart point.
void interp_restart_hook(void* interpreter, int32_t argument);

// ---- control flow ------------------------------------------------------------------------------
// True evaluations a WHILE loop may make while "infinite_loop_threshold" is 0.
extern uint64_t g_loop_safety_bound;
constexpr uint64_t kLoopSafetyBound = 10000000;
// Passes back to its start a loop may make: "infinite_loop_threshold", or the safety bound when it is 0.
// WHILE loops, backward GOTO jumps and subprogram repeats all answer to it.
uint64_t gcode_loop_bound(const InterpreterState* st);
// Leaves the control blocks of the current level (a return or the end of the level).
void gcode_control_reset_level(InterpreterState* st, int32_t level);

// ---- initial state ---------------------------------------------------------------------------
// 0, or 329 (parameter file) / 330 (tool file) after the message.
int interp_read_parameter_file(InterpreterState* st, const char* path);
int interp_read_tool_file(InterpreterState* st, const char* path);
// Defaults, modal state, offsets and position, each emitted. 0 or the first error code.
int interp_set_initial_state(InterpreterState* st);

// ---- enciphered programs ---------------------------------------------------------------------
// Writes an enciphered copy of a plain program. 0, or -1 with the destination untouched.
int program_encrypt_file(InterpreterState* st, const char* source, const uint8_t* key, const char* destination);
