/*
 * Turns the result of a closed window into work on the project: a due test first, then the save,
 * then the compiled state dropped.
 */
#include "vxServiceDialogFollowUp.h"

#include "vxCNCManager.h"
#include "vxNGCParameters.h"
#include "vxNGCTools.h"
#include "vxServicesLog.h"

bool DialogFollowUpDue(TServiceDialogFollowUp Action, TServiceDialogResult Result) {
  // sdrs_OKChanged makes any action due, plain sdrs_OK any but the simulation refresh; a cancelled
  // or unavailable window gets none.
  return Result == sdrs_OKChanged || (Result == sdrs_OK && Action != sdfu_RefreshSimulationOption);
}

void RunDialogFollowUp(TCNCManager& Manager, TServiceDialogFollowUp Action, TServiceDialogResult Result) {
  if (!DialogFollowUpDue(Action, Result)) return;
  IProjectManagerLink* project = Manager.ProjectManager();
  switch (Action) {
    case sdfu_SaveToolsAndInvalidate:
      if (!project || !Manager.NGCTools()) break;
      // A failed write does not end the case: the compilation is still invalidated, since the
      // table in memory may differ from the one it used.
      if (!Manager.NGCTools()->SaveToFile(project->GCodeToolsFileName()))
        qCWarning(lcServiceModule) << "the tools file" << project->GCodeToolsFileName() << "could not be written";
      project->InvalidateCompilation();
      break;
    case sdfu_SaveParametersAndInvalidate:
    case sdfu_SaveParametersAndClearData:
      if (!project || !Manager.NGCParameters()) break;
      if (!Manager.NGCParameters()->SaveToFile(project->GCodeParametersFileName()))
        qCWarning(lcServiceModule) << "the parameters file" << project->GCodeParametersFileName()
                                   << "could not be written";
      // Both parameter actions share the save and part only here.
      if (Action == sdfu_SaveParametersAndClearData)
        project->ClearData();
      else
        project->InvalidateCompilation();
      break;
    case sdfu_RefreshSimulationOption: Manager.RefreshSimulationOption(); break;
    case sdfu_None: break;
  }
}
