#include "vxServiceDialogFollowUp.h"

#include "vxCNCManager.h"
#include "vxNGCParameters.h"
#include "vxNGCTools.h"
#include "vxServicesLog.h"

void RunDialogFollowUp(TCNCManager& Manager, TServiceDialogFollowUp Action) {
  IProjectManagerLink* project = Manager.ProjectManager();
  switch (Action) {
    case sdfu_SaveToolsAndInvalidate:
      if (!project) break;
      if (!Manager.NGCTools()->SaveToFile(project->GCodeToolsFileName()))
        qCWarning(lcServiceModule) << "the tools file" << project->GCodeToolsFileName() << "could not be written";
      project->InvalidateCompilation();
      break;
    case sdfu_SaveParametersAndInvalidate:
    case sdfu_SaveParametersAndClearData:
      if (!project) break;
      if (!Manager.NGCParameters()->SaveToFile(project->GCodeParametersFileName()))
        qCWarning(lcServiceModule) << "the parameters file" << project->GCodeParametersFileName()
                                   << "could not be written";
      if (Action == sdfu_SaveParametersAndClearData)
        project->ClearData();
      else
        project->InvalidateCompilation();
      break;
    case sdfu_RefreshSimulationOption: Manager.RefreshSimulationOption(); break;
    case sdfu_None: break;
  }
}
