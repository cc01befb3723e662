#pragma once
/* The G-code compiler of libmotionkernel.so: settings, compilation results, runtime data and
 * parameters. Texts are 8-bit (UTF-8); results are signed 32-bit codes unless noted:
 * 0 success, 1 rejected / not found, negative values for a missing compiler (-1) and for files;
 * the compile functions answer a VelmoraCncCompileResult. Buffers returned as pointers
 * belong to the library; every other buffer belongs to the caller. */
#include <stdint.h>

#include "mk_export.h"

/* Value-type codes of VelmoraCncCompilerSetParameter. */
#define VELMORA_CNC_VALUE_FLAG 1
#define VELMORA_CNC_VALUE_INT8 2
#define VELMORA_CNC_VALUE_UINT8 3
#define VELMORA_CNC_VALUE_INT16 4
#define VELMORA_CNC_VALUE_UINT16 5
#define VELMORA_CNC_VALUE_INT32 6
#define VELMORA_CNC_VALUE_UINT32 7
#define VELMORA_CNC_VALUE_FLOAT 10
#define VELMORA_CNC_VALUE_DOUBLE 11
#define VELMORA_CNC_VALUE_TEXT 12

/* ---- set-up ---------------------------------------------------------------------------- */
/* key, value-type code, value text -> 0 accepted, 1 rejected or unknown key. The key
 * "program_cipher_key" (type 12, 32 hexadecimal digits) sets the key of enciphered programs. */
MK_EXPORT int32_t VelmoraCncCompilerSetParameter(const char* key, int32_t value_type, const char* value);
/* The library's version text (library-owned). */
MK_EXPORT const char* VelmoraCncCompilerGetVersion(void);
/* Results of VelmoraCncCompilerInit. */
enum VelmoraCncCompilerInitResult {
  VELMORA_CNC_INIT_READY = 0,
  VELMORA_CNC_INIT_FAILED = -1,                 /* no compiler, no memory, no trace file, tool not found ... */
  VELMORA_CNC_INIT_NO_DIRECTORY = -2,           /* the subprogram folder does not exist */
  VELMORA_CNC_INIT_PARAMETER_FILE_MISSING = -3, /* the parameter file cannot be opened */
  VELMORA_CNC_INIT_TOOL_FILE_MISSING = -4,      /* the tool file cannot be opened */
  VELMORA_CNC_INIT_BAD_PARAMETER_FILE = -8,     /* the parameter file does not load */
  VELMORA_CNC_INIT_BAD_TOOL_FILE = -9,          /* the tool file does not load */
  VELMORA_CNC_INIT_MISSING_ARGUMENT = -12       /* a required argument is null */
};
/* Prepares the compiler: parameter file, tool file, system subprogram folder, canon trace file and
 * message file (both may be null or empty), enabled axes (bit 0 X .. bit 5 C). A
 * VelmoraCncCompilerInitResult. */
MK_EXPORT int32_t VelmoraCncCompilerInit(const char* parameter_file, const char* tool_file, const char* directory,
                                         const char* trace_file, const char* message_file, uint16_t axes_enabled);
/* Folder of user macros and numbered subprograms (null or empty clears it). 0; 1 longer than 247
 * characters; -1 no compiler. */
MK_EXPORT int32_t VelmoraCncCompilerSetUserMacroDirectory(const char* directory);
/* Links an interpolator handle (null unlinks) whose kinematics the compiler uses in TCP mode. */
MK_EXPORT int32_t VelmoraCncLinkCompilerAndInterpolator(void* handle);
/* Results of the compile functions below. */
enum VelmoraCncCompileResult {
  VELMORA_CNC_COMPILE_DONE = 0,
  VELMORA_CNC_COMPILE_ERROR = 1,                   /* the program has an error (VelmoraCncCompilerGetErrorInfo) */
  VELMORA_CNC_COMPILE_ABORTED = 2,                 /* stopped by VelmoraCncCompilerAbortCompilation */
  VELMORA_CNC_COMPILE_WAITING_DATA = 100,          /* waiting for runtime data: answer it, then continue */
  VELMORA_CNC_COMPILE_FAILED = -1,                 /* no compiler, or another failure */
  VELMORA_CNC_COMPILE_PARAMETER_FILE_FAILED = -11, /* the parameter file was not written back */
  VELMORA_CNC_COMPILE_TOOL_FILE_FAILED = -13       /* the tool file was not written back */
};
/* Compiles a program file (.ngc, .ngx, .ngy) into the canon buffer. restart_line 0: from the start.
 * A VelmoraCncCompileResult. */
MK_EXPORT int32_t VelmoraCncCompilerCompileFromFile(const char* path, uint8_t block_delete, uint32_t restart_line);
/* Goes on with a compilation that returned VELMORA_CNC_COMPILE_WAITING_DATA. Results as above. */
MK_EXPORT int32_t VelmoraCncCompilerContinueCompileFromFile(uint8_t block_delete);
/* One MDI line, appended to the canon buffer. VELMORA_CNC_COMPILE_DONE, _ERROR or _ABORTED; -1 no
 * compiler or waiting for runtime data. */
MK_EXPORT int32_t VelmoraCncCompilerInterpretMdiCommand(const char* text);
/* Six doubles X..C in machine units: becomes the compiler's current position (written back as
 * program coordinates). 0; -1 no compiler. */
MK_EXPORT int32_t VelmoraCncCompilerSetCurrentPosition(double* position);
/* The text of the program's M109 Q-1 error. 0 copied (at most `length` bytes, no terminator when
 * it fills them); 1 none (empty text). */
MK_EXPORT int32_t VelmoraCncCompilerGetUserCompileTimeErrorMessage(uint32_t length, char* buffer);
/* Writes an enciphered program (.ngx / .ngy) from a plain one. key: 16 bytes, or null for the
 * program key (the destination must then end in .ngx or .ngy). 0; -1 with the destination
 * untouched. */
MK_EXPORT int32_t VelmoraCncCompilerEncryptFile(const char* source, const uint8_t* key, const char* destination);
/* Asks a running compilation to stop at its next block (any thread). 0; -1 no compiler. */
MK_EXPORT int32_t VelmoraCncCompilerAbortCompilation(void);

/* ---- compilation results ----------------------------------------------------------------- */
/* Code of the program end in the stream (header word: line << 8 | code, then the id word); a
 * host that ends a stream of its own writes it. */
#define VELMORA_CNC_CANON_PROGRAM_END 45
/* Pointer to the first stream word (library-owned) and the word count; null with count 0. */
MK_EXPORT const uint32_t* VelmoraCncCompilerGetCanonCmdBuffer(uint64_t* count);
/* Writes the words raw, 4 bytes each, little-endian. 0; 1 file cannot be created; -1 no compiler. */
MK_EXPORT int32_t VelmoraCncCompilerWriteCanonCmdBufferToFile(const char* path);
/* Empties the buffer. 0; 1 no memory for the new area; -1 no compiler. */
MK_EXPORT int32_t VelmoraCncCompilerFreeCanonCmdBuffer(void);
/* Last error: 1 when its code is 5 or above, else 0; -1 no compiler. */
MK_EXPORT int32_t VelmoraCncCompilerGetErrorInfo(int32_t* code, int32_t* line);
/* As above, with the line in its file (may be null) and at most `length` bytes of the file name
 * (no terminator when the name fills them). */
MK_EXPORT int32_t VelmoraCncCompilerGetErrorInfoEvo(int32_t* code, int32_t* line, int32_t* line_in_file,
                                                    uint64_t length, char* file_name);
/* Canon layer error of the last compilation: 0 none, 1 value overflow, 2 output index,
 * 3 text not stored, 5 runtime data missing at a restart, 6 spindle tool differs, 7 tool not
 * found, 8 restart position too far, 9 stream buffer full, 10 PLC call with too many arguments. */
MK_EXPORT int32_t VelmoraCncCompilerGetCanonLayerErrorCode(void);
MK_EXPORT int32_t VelmoraCncCompilerGetEndLineNumber(int32_t* line);
/* Id of the INIT_CANON of the last compilation. */
MK_EXPORT int32_t VelmoraCncCompilerGetFirstCommandId(uint32_t* id);
/* n-th user message / media path text (from 1), library-owned; null for 0 or past the count. */
MK_EXPORT const char* VelmoraCncCompilerGetMessage(uint32_t n);
MK_EXPORT const char* VelmoraCncCompilerGetMediaPath(uint32_t n);
/* X, Y, Z, A, B, C of the restart target computed by the last restart: writes 6 doubles. */
MK_EXPORT int32_t VelmoraCncCompilerGetLastTargetPosition(double* position);

/* ---- runtime data ---------------------------------------------------------------------- */
/* Commands of the last compilation that needed runtime data; -1 no compiler. */
MK_EXPORT int32_t VelmoraCncCompilerGetExternalDataCmdCount(void);
/* The pending request: 0 copied; -1 none, handling off, or no compiler. id, code, block may be null. */
MK_EXPORT int32_t VelmoraCncCompilerGetExternalDataRequestInfo(uint32_t* id, uint32_t* code, uint32_t* line,
                                                               uint32_t* block);
/* Appends an answer: reads 20 doubles. 0; -1 table full (10000 answers) or no compiler. */
MK_EXPORT int32_t VelmoraCncCompilerAddRuntimeDataInfo(uint32_t id, uint32_t code, const double* values);
/* One-shot: drop the answers at or above the first command id at the next INIT_CANON. */
MK_EXPORT int32_t VelmoraCncCompilerSetAutoremoveRuntimeData(uint8_t flag);

/* ---- numbered and named parameters ------------------------------------------------------- */
/* The Get functions below write one double (or copy as said). */
MK_EXPORT int32_t VelmoraCncCompilerSetGcodeParameter(uint32_t index, double value);
MK_EXPORT int32_t VelmoraCncCompilerGetGcodeParameter(uint32_t index, double* value);
MK_EXPORT int32_t VelmoraCncCompilerSetGcodeNamedParameter(const char* name, uint8_t flag, double value);
MK_EXPORT int32_t VelmoraCncCompilerGetGcodeNamedParameter(const char* name, double* value);
MK_EXPORT int32_t VelmoraCncCompilerDeleteGcodeNamedParameter(const char* name);
/* Iterator over the global names (library-owned; free it with the function below). */
MK_EXPORT void* VelmoraCncCompilerGetGcodeNamedParametersIterator(void);
/* 0 a name was copied (at most `length` bytes, no terminator when the name fills them); 1 no more. */
MK_EXPORT int32_t VelmoraCncCompilerGcodeNamedParametersGetNext(void* iterator, uint32_t length, char* name);
MK_EXPORT int32_t VelmoraCncCompilerFreeGcodeNamedParametersIterator(void* iterator);
/* Units codes: 0 millimetres, 1 inches. */
MK_EXPORT int32_t VelmoraCncCompilerGcodeParameterHmiToPar(int32_t display_units, int32_t program_units,
                                                           uint32_t number, double value, double* out);
MK_EXPORT int32_t VelmoraCncCompilerGcodeParameterParToHmi(int32_t display_units, int32_t program_units,
                                                           uint32_t number, double value, double* out);
/* values: 8000 doubles in `units`, converted in place into the program's units (#5106). */
MK_EXPORT int32_t VelmoraCncCompilerGcodeParameterChangeParUnit(int32_t units, double* values);
