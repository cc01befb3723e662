// Handlers of the "cmd" requests that work on the current G-code program: analysis with its tool-path mode, the text
// of the active editor, a new program, and loading and saving files. Analysis, load, save and save-as are accepted,
// answered at once and run afterwards on the main thread, one after the other in the order they were accepted: their
// true means "accepted", and the outcome shows in the program and compile state.
#pragma once

#include "vxAPIRequestTables.h"

void DoCmdProgramAnalysis(TAPIRequestsManager& Engine, const TAPICall& Call);
// Answers true also when nothing is being compiled.
void DoCmdProgramAnalysisAbort(TAPIRequestsManager& Engine, const TAPICall& Call);
void DoCmdProgramGCodeAddText(TAPIRequestsManager& Engine, const TAPICall& Call);
void DoCmdProgramGCodeClear(TAPIRequestsManager& Engine, const TAPICall& Call);
void DoCmdProgramGCodeSetText(TAPIRequestsManager& Engine, const TAPICall& Call);
void DoCmdProgramNew(TAPIRequestsManager& Engine, const TAPICall& Call);
void DoCmdProgramLoad(TAPIRequestsManager& Engine, const TAPICall& Call);
void DoCmdProgramSave(TAPIRequestsManager& Engine, const TAPICall& Call);
void DoCmdProgramSaveAs(TAPIRequestsManager& Engine, const TAPICall& Call);
