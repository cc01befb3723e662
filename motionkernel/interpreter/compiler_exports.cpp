// Exported functions of the compiler: settings, results, runtime data and parameters.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "compiler.h"
#include "mk_compiler.h"
#include "mk_library.h"
#include "mk_text.h"

namespace {

// Gives the exports below their way to the interpreter through the library's single compiler
// context. Null means no compiler exists, and callers must test it before any use; each then
// answers with its own fallback, such as -1, 1, or zeroed outputs with 0.
InterpreterState* interpreter() {
  CompilerContext* cc = library_compiler();
  return cc ? cc->interpreter : nullptr;
}

// Numbered parameters whose values are lengths in the program's units (a lookup stops at the
// first match; 5420 to 5422 appear twice).
constexpr uint32_t kLengthParameters[] = {
    5001, 5002, 5003, 5081, 5082, 5083, 5091, 5092, 5093, 5128, 5129, 5130, 5140, 5141, 5161, 5162, 5163, 5181, 5182,
    5183, 5201, 5202, 5203, 5211, 5212, 5213, 5221, 5222, 5223, 5241, 5242, 5243, 5261, 5262, 5263, 5281, 5282, 5283,
    5301, 5302, 5303, 5321, 5322, 5323, 5341, 5342, 5343, 5361, 5362, 5363, 5381, 5382, 5383, 5401, 5402, 5403, 5420,
    5421, 5422, 5410, 5420, 5421, 5422, 5504, 5505, 5506, 5514, 5515, 5516, 5701, 5702, 5703, 5711, 5712, 5713};
static_assert(sizeof(kLengthParameters) / sizeof(kLengthParameters[0]) == 75, "75 entries");

// Linear search that also tolerates the repeated numbers in the table: the first hit answers, so a
// number listed twice still counts as one match.
bool is_length_parameter(uint32_t number) {
  for (uint32_t n : kLengthParameters)
    if (n == number) return true;
  return false;
}

// The two factors are reciprocals (1 / 25.4), so a length converted one way and then back returns
// to its value within floating-point rounding.
constexpr double kInchToMm = 25.4;
constexpr double kMmToInch = 0.03937007874015748;

// Shared by the HmiToPar and ParToHmi exports, which differ only in the order they pass the two
// factors. Numbers above 8000 give -1 and leave out untouched. A parameter that is not a length,
// or equal units on both sides, passes through unchanged with result 0; the unit codes are not
// checked in that case.
int32_t convert_parameter(int32_t display, int32_t program, uint32_t number, double value, double* out,
                          double factor_inch_display, double factor_mm_display) {
  if (number > 8000) return -1;
  double result = value;
  if (is_length_parameter(number) && display != program) {
    // Display units 1 are inches and 0 millimetres. Going from display to program, 2.0 for
    // parameter 5221 with display 1 and program 0 becomes 2.0 * 25.4 = 50.8; the opposite
    // direction multiplies by 1 / 25.4 here.
    if (display == 1)
      result = value * factor_inch_display;
    else if (display == 0)
      result = value * factor_mm_display;
    else
      return -1;
  }
  if (out) *out = result;
  return 0;
}

}  // namespace

// ---- set-up ---------------------------------------------------------------------------------

int32_t VelmoraCncCompilerSetParameter(const char* key, int32_t value_type, const char* value) {
  InterpreterState* st = interpreter();
  if (!st) return 1;
  // The canon layer may answer -1 for a key, so every nonzero result is folded into 1. A missing
  // compiler also gives 1, not the -1 used by many other exports.
  return compiler_apply_setting(st, key, value_type, value) == 0 ? 0 : 1;
}

const char* VelmoraCncCompilerGetVersion(void) { return "0.3.11.1"; }

int32_t VelmoraCncCompilerAbortCompilation(void) {
  CompilerContext* cc = library_compiler();
  if (!cc) return -1;
  // This only raises the abort request and does not wait for a running compile to stop.
  // VelmoraCncCompilerInit lowers it again through the same call.
  compiler_set_abort(cc, true);
  cc->mdi_flag = 0;
  return 0;
}

// ---- results --------------------------------------------------------------------------------

const uint32_t* VelmoraCncCompilerGetCanonCmdBuffer(uint64_t* count) {
  CanonCmdBuffer* b = library_compiler() ? canon_buffer() : nullptr;
  // The pointer refers to the buffer's own words, not to a copy, so read them before the next
  // compile or VelmoraCncCompilerFreeCanonCmdBuffer resets the buffer. An existing but empty
  // buffer yields a non-null pointer with count 0, so callers must go by the count.
  if (!b || !b->words || b->count == 0) {
    if (count) *count = 0;
    return b && b->words ? b->words : nullptr;
  }
  if (count) *count = b->count;
  return b->words;
}

int32_t VelmoraCncCompilerWriteCanonCmdBufferToFile(const char* path) {
  if (!library_compiler()) return -1;
  return canon_buffer_write_file(path) == 0 ? 0 : 1;
}

int32_t VelmoraCncCompilerFreeCanonCmdBuffer(void) {
  if (!library_compiler()) return -1;
  // This is the same reset that VelmoraCncCompilerCompileFromFile performs before it starts a new
  // stream.
  return canon_buffer_reset() == 0 ? 0 : 1;
}

// The result readers below answer 0 with zeroed outputs when there is no compiler.
int32_t VelmoraCncCompilerGetErrorInfo(int32_t* code, int32_t* line) {
  CompilerContext* cc = library_compiler();
  if (!cc) {
    if (code) *code = 0;
    if (line) *line = 0;
    return 0;
  }
  if (code) *code = cc->error_code;
  if (line) *line = cc->error_line;
  // The result flags codes from 5 upward only: code 4 is still written to the output but answers
  // 0, while code 5 answers 1.
  return cc->error_code >= 5 ? 1 : 0;
}

int32_t VelmoraCncCompilerGetErrorInfoEvo(int32_t* code, int32_t* line, int32_t* line_in_file, uint64_t length,
                                          char* file_name) {
  CompilerContext* cc = library_compiler();
  if (!cc) {
    if (code) *code = 0;
    if (line) *line = 0;
    if (line_in_file) *line_in_file = 0;
    if (file_name && length) std::memset(file_name, 0, static_cast<size_t>(length));
    return 0;
  }
  if (code) *code = cc->error_code;
  if (line) *line = cc->error_line;
  if (line_in_file) *line_in_file = cc->error_line_in_file;
  if (file_name && length) {
    // The search for the end is bounded by the array size, so a name that fills the whole array is
    // not read past its end.
    const size_t n = strnlen(cc->error_file_name, sizeof(cc->error_file_name));
    const size_t copy = n < length ? n : static_cast<size_t>(length);
    std::memcpy(file_name, cc->error_file_name, copy);
    // A terminator is added only when there is room. An 8-character name with length 8 fills the
    // buffer without one; with length 9 the zero goes to index 8. Callers must pass one byte more
    // than the longest name they expect or bound their own reads.
    if (copy < length) file_name[copy] = '\0';
  }
  return cc->error_code >= 5 ? 1 : 0;
}

// Complements the compile error with the canon layer's own code. When Init cannot find the spindle
// tool in the table, for example, the compile error is GCODE_ERR_CANON_INIT and this value is
// CANON_ERROR_TOOL_NOT_FOUND.
int32_t VelmoraCncCompilerGetCanonLayerErrorCode(void) {
  InterpreterState* st = interpreter();
  return st ? st->canon_error : 0;
}

int32_t VelmoraCncCompilerGetEndLineNumber(int32_t* line) {
  InterpreterState* st = interpreter();
  if (line) *line = st ? static_cast<int32_t>(st->end_line) : 0;
  return 0;
}

int32_t VelmoraCncCompilerGetFirstCommandId(uint32_t* id) {
  InterpreterState* st = interpreter();
  if (id) *id = st ? st->canon->first_id : 0;
  return 0;
}

const char* VelmoraCncCompilerGetMessage(uint32_t n) { return library_compiler() ? canon_user_message(n) : nullptr; }

const char* VelmoraCncCompilerGetMediaPath(uint32_t n) {
  return library_compiler() ? canon_user_media_path(n) : nullptr;
}

// The caller's array must hold six doubles, since all six are written whether or not a compiler
// exists.
int32_t VelmoraCncCompilerGetLastTargetPosition(double* position) {
  InterpreterState* st = interpreter();
  if (!position) return 0;
  if (st)
    std::memcpy(position, st->canon->last_target, sizeof(double) * 6);
  else
    std::fill(position, position + 6, 0.0);
  return 0;
}

// ---- runtime data ---------------------------------------------------------------------------

int32_t VelmoraCncCompilerGetExternalDataCmdCount(void) {
  InterpreterState* st = interpreter();
  if (!st) return -1;
  return static_cast<int32_t>(st->canon->external_data_cmd_count);
}

// Used when a compile returns VELMORA_CNC_COMPILE_WAITING_DATA: read the request here, answer it
// with VelmoraCncCompilerAddRuntimeDataInfo using the same id and code, then call
// VelmoraCncCompilerContinueCompileFromFile. Reading does not clear the request, so it can be
// repeated.
int32_t VelmoraCncCompilerGetExternalDataRequestInfo(uint32_t* id, uint32_t* code, uint32_t* line, uint32_t* block) {
  InterpreterState* st = interpreter();
  if (!st) return -1;
  CanonState* cs = st->canon;
  // With external data handling off or no request code recorded, the call ends here and leaves the
  // caller's variables as they were.
  if (!cs->settings.external_data_handling || cs->request.code == 0) return -1;
  if (line) *line = cs->header_line;
  uint32_t out_id = 0, out_code = 0, out_line = 0, out_block = 0;
  int32_t result = -1;
  // A request that has a code but is no longer pending returns -1 as well, but with the outputs
  // set to zero.
  if (cs->request.pending) {
    out_id = cs->request.id;
    out_code = cs->request.code;
    out_line = cs->request.line;
    out_block = static_cast<uint32_t>(cs->request.block);
    result = 0;
  }
  if (id) *id = out_id;
  if (code) *code = out_code;
  if (line) *line = out_line;
  if (block) *block = out_block;
  if (cs->message)
    canon_message_printf(cs,
                         "DEBUG: retrieving external data pending info for command [id: %d, canon_cmd: %d, line: %d, "
                         "block:%d]\n",
                         static_cast<int>(id ? out_id : 0), static_cast<int>(code ? out_code : 0),
                         static_cast<int>(out_line), static_cast<int>(block ? out_block : 0));
  return result;
}

int32_t VelmoraCncCompilerAddRuntimeDataInfo(uint32_t id, uint32_t code, const double* values) {
  InterpreterState* st = interpreter();
  if (!st) return -1;
  CanonState* cs = st->canon;
  int32_t result = canon_add_runtime_data(cs, id, code, values);
  // The trace text is written whatever the result was, so its presence does not show that the
  // values were accepted.
  if (cs->message)
    canon_message_printf(cs, "DEBUG: setting external data info for command [id: %d, canon_cmd: %d]\n",
                         static_cast<int>(id), static_cast<int>(code));
  return result;
}

int32_t VelmoraCncCompilerSetAutoremoveRuntimeData(uint8_t flag) {
  InterpreterState* st = interpreter();
  if (!st) return -1;
  st->canon->settings.autoremove_runtime_data = flag;
  return 0;
}

// ---- parameters -----------------------------------------------------------------------------

int32_t VelmoraCncCompilerSetGcodeParameter(uint32_t index, double value) {
  InterpreterState* st = interpreter();
  if (!st) return -1;
  // The index is the parameter number itself, and this bound keeps it inside the table. An index
  // out of range gives 1, which callers can tell apart from -1 for a missing compiler.
  if (index >= kNumberedParameters) return 1;
  // The value goes straight into the live table that a program reads. Init loads the parameter
  // file into the interpreter, so set values after Init rather than before it.
  st->parameters[index] = value;
  return 0;
}

int32_t VelmoraCncCompilerGetGcodeParameter(uint32_t index, double* value) {
  InterpreterState* st = interpreter();
  if (!st) return -1;
  if (index >= kNumberedParameters) return 1;
  if (value) *value = st->parameters[index];
  return 0;
}

int32_t VelmoraCncCompilerSetGcodeNamedParameter(const char* name, uint8_t flag, double value) {
  InterpreterState* st = interpreter();
  if (!st) return -1;
  if (!name || !*name) return 1;
  // named_param_set reports success as 1, the reverse of the exported convention, so the result is
  // turned round here.
  return named_param_set(st, name, flag, value) == 1 ? 0 : 1;
}

int32_t VelmoraCncCompilerGetGcodeNamedParameter(const char* name, double* value) {
  InterpreterState* st = interpreter();
  if (!st) return -1;
  double v;
  // The value is fetched into a local first, so the caller's variable stays unchanged when the
  // name is not found.
  if (!named_param_get(st, name, &v)) return 1;
  if (value) *value = v;
  return 0;
}

int32_t VelmoraCncCompilerDeleteGcodeNamedParameter(const char* name) {
  InterpreterState* st = interpreter();
  if (!st) return -1;
  return named_param_delete(st, name);
}

// The caller owns the returned handle: pass it to VelmoraCncCompilerGcodeNamedParametersGetNext
// and finally to VelmoraCncCompilerFreeGcodeNamedParametersIterator. Both cast it without a check,
// so only a handle from this function may be given.
void* VelmoraCncCompilerGetGcodeNamedParametersIterator(void) {
  InterpreterState* st = interpreter();
  return st ? named_param_iterator_create(st) : nullptr;
}

int32_t VelmoraCncCompilerGcodeNamedParametersGetNext(void* iterator, uint32_t length, char* name) {
  InterpreterState* st = interpreter();
  if (!st) return -1;
  return named_param_iterator_next(st, static_cast<NamedParametersIterator*>(iterator), length, name);
}

int32_t VelmoraCncCompilerFreeGcodeNamedParametersIterator(void* iterator) {
  InterpreterState* st = interpreter();
  // Releasing needs the interpreter, so iterators must be freed while the compiler still exists.
  if (!st) return -1;
  named_param_iterator_free(st, static_cast<NamedParametersIterator*>(iterator));
  return 0;
}

int32_t VelmoraCncCompilerGcodeParameterHmiToPar(int32_t display_units, int32_t program_units, uint32_t number,
                                                 double value, double* out) {
  return convert_parameter(display_units, program_units, number, value, out, kInchToMm, kMmToInch);
}

int32_t VelmoraCncCompilerGcodeParameterParToHmi(int32_t display_units, int32_t program_units, uint32_t number,
                                                 double value, double* out) {
  return convert_parameter(display_units, program_units, number, value, out, kMmToInch, kInchToMm);
}

// Rescales a whole parameter table in place, so values must hold kNumberedParameters entries.
// Parameter 5106 supplies the program's unit code, 20 or 21, and is not changed; a second call
// with the same arguments therefore scales the lengths again.
int32_t VelmoraCncCompilerGcodeParameterChangeParUnit(int32_t units, double* values) {
  if ((units != 0 && units != 1) || !values) return -1;
  // The stored code is a double, so it is rounded before the exact comparisons with 20 and 21.
  const double g = std::nearbyint(values[5106]);
  double factor;
  // With units 1 and 5106 holding 21, a 2.0 in parameter 5221 becomes 50.8; with 5106 holding 20
  // the factor is 1.0 and nothing changes.
  if (units == 1)
    factor = g == 20 ? 1.0 : kInchToMm;
  else
    factor = g == 21 ? 1.0 : kMmToInch;
  // Looping over parameter numbers rather than over the length table matters: 5420 to 5422 are
  // listed twice there and would otherwise be scaled twice.
  for (uint32_t i = 0; i < kNumberedParameters; ++i)
    if (is_length_parameter(i)) values[i] *= factor;
  return 0;
}
