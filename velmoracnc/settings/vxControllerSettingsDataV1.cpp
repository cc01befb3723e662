// Item table of board settings version 1, derived from version 2.
#include "vxControllerSettingsData.h"

// Turns the version 2 table into the version 1 table by dropping items, adding one, setting the
// size of another and giving starting values. The edits name items as version 2 has them, so an
// item renamed there must be renamed here too.
void ControllerSettingsEditV1(TControllerSettingsTableEditor& e)
{
    // A pattern stands for one item per letter, the letter taking the place of the braces:
    // JogAcceleration with XYZABC covers six items, XJogAcceleration to CJogAcceleration.
    e.Lacks({
        {"{}JogAcceleration", "XYZABC"},
        {"{}JogDeceleration", "XYZABC"},
        {"{}HomingAcceleration", "XYZABC"},
        {"{}HomingDeceleration", "XYZABC"},
        "OrientSpindleSpeed", "SpindleEnableInputNum", "SpindleEnableInputLogic", "HandWheelMode",
        "HandWheelVelocity", "AlarmStateOutNum", "NotAlarmStateOutNum", "RunStateOutNum", "ResetAlarmOutNum",
        "ToolChangeOutNum", "DoorSecurityStateOutNum", "EndWorkOutNum", "EndWorkTime", "ToolEjectedInputNum",
        "ToolEjectedInputLogic", "ToolLockedInputNum", "ToolLockedInputLogic", "ProbeReadyInputNum",
        "ProbeReadyInputLogic", "DoorSecurityVelocity", "DoorSecurityRotVelocity", "OptionaStopInputNum",
        "OptionaStopInputLogic", "DriveEnableInputNum", "DriveEnableInputLogic",
        {"{}DriveEnableInputNum", "XYZABCS"},
        {"{}DriveEnableInputLogic", "XYZABCS"},
        "EnablePlasmaTorch", "TorchVelocity", "TorchAccelOvr", "TorchUpInputNum", "TorchUpInputLogic",
        "TorchDownInputNum", "TorchDownInputLogic", "ArcOkInputNum", "ArcOkInputLogic", "ZExtControlledOutNum",
        "MistInputNum", "MistInputLogic", "FloodInputNum", "FloodInputLogic", "MistInhibitionTime",
        "FloodInhibitionTime", "MistMessageTime", "FloodMessageTime", "MistAlarmTime", "FloodAlarmTime",
    });
    e.Adds({{"AccOutNum", 'B'}});
    // With size B the board transfer moves a signed byte, so a value outside -128 to 127 loses its
    // upper bits when written.
    e.Sizes({{"ScanAccelOvr", 'B'}});
    e.Defaults({
        {"ApproachVelocity", 1},
        {"ProbeTipRadius", 0},
        {"DetachVelocity", 1},
        {"ScanAccelOvr", 5},
    });
}
