// One-line messages of compile errors: the G-code interpreter's errors, its canonical-command layer's errors and the
// codes the project manager gives to failed preparation steps, library results, offline-interpolation checks and
// runtime-data faults.
//
// Every text starts with "[E%.4d] " and the code. Interpreter and interpolation codes take the line form
// ("in line %d - %s", or "in line %d (%s, line %d) - %s" with the base name of the file the error lies in); the
// project manager's own codes take the short form. The English messages are the catalogue keys and are translated
// at run time; the "[E%.4d] " prefix is not. The messages of 400, 406, 620-623 and 671 keep an open "%s" that the
// caller fills.
//
// 345 and 1000 read what the compiler kept from its last compilation: call right after it, on its thread.
#pragma once

#include <cstdint>

#include <QString>

// Codes that the pipeline reports itself (the interpreter's codes are its own numbers).
enum TCompilerErrorCode : int32_t {
  cec_UnexpectedResult = -1,
  cec_NoError = 0,
  cec_UserError = 345,  // M109 with Q-1: the program's own message
  cec_OutOfWorkingArea = 400,
  cec_ParametersFileSave = 401,
  cec_ToolsFileSave = 403,
  cec_CompilerSetParameters = 404,
  cec_CompilerInitialization = 405,
  cec_MacroFileNotFound = 406,
  cec_WrongCNCState = 407,
  cec_CompilerInUse = 408,
  cec_WaitingExternalData = 500,
  cec_TerminatedByUser = 501,
  cec_DuringCompilation = 502,
  cec_Generic = 503,
  cec_CompilingException = 530,
  cec_CompilingExceptionWithText = 531,
  cec_ParametersFileRead = 600,  // the parameters the compiler wrote back after a job
  cec_ToolsFileRead = 601,       // the tools it wrote back
  cec_BoardStatesRead = 602,     // the job end's acknowledgement or stop position
  cec_FastOutOfBounds = 620,
  cec_FeedOutOfBounds = 621,
  cec_SpeedThreshold = 622,
  cec_AccelerationThreshold = 623,
  cec_MotionControlMode = 630,
  cec_SpindleSpeed = 631,
  cec_ToolPathGeneration = 632,
  cec_InterpolatorFirst = 640,  // stands for the interpolator's result -1, up to 662 for -23
  cec_InterpolatorLast = 662,
  cec_RuntimeDataUnwanted = 670,
  cec_RuntimeDataInconsistent = 671,
  cec_RuntimeDataCheck = 672,
  cec_CanonLayer = 1000,
  cec_CanonLayerInit = 1001,
};

QString GetCompilerErrorText(int32_t Line, int32_t Code, int32_t FileLine, const QString& FileName);
QString GetCompilerErrorText(int32_t Line, int32_t Code);
