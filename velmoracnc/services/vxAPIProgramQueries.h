// Handlers of the "get" requests about the program in hand and the work around it: "program.info" (its file and
// text), "compile.info" (the last compilation error and the compile state), "machining.info" (path lengths, planned
// time and extents of the last compilation), "work.info" (the active work order and the program's times) and
// "programmed.points" (the lines of the compiled program's start and resume points). They only read.
//
// "programmed.points" runs on the calling thread (the points list copies its lines under its own lock);
// "program.info" asks on the calling thread whether an editor is active, so that without one it answers false
// without waiting for the main thread; the others run on the main thread.
#pragma once

#include "vxAPIRequestTables.h"

void DoGetProgramInfo(TAPIRequestsManager& Engine, const TAPICall& Call);
void DoGetCompileInfo(TAPIRequestsManager& Engine, const TAPICall& Call);
void DoGetMachiningInfo(TAPIRequestsManager& Engine, const TAPICall& Call);
void DoGetWorkInfo(TAPIRequestsManager& Engine, const TAPICall& Call);
void DoGetProgrammedPoints(TAPIRequestsManager& Engine, const TAPICall& Call);
