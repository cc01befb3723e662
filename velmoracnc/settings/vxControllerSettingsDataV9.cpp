// Item table of board settings version 9, derived from version 10.
#include "vxControllerSettingsData.h"

// Turns the version 10 table into the version 9 table: the spindle gear items go, and four items
// stay under their names but are held on the board under spare symbols.
void ControllerSettingsEditV9(TControllerSettingsTableEditor& e)
{
    // ExtraData01 to ExtraData04 must go: a file holds the four items below under their symbols,
    // and the loader looks for an item of that name before it looks at symbols.
    e.Lacks({
        "SpindleMode", "SpindleGearStages", "SpindleGearStageChangingSpeed", "SpindleGearStageInputTimeout",
        "SpindleGearStage1LowerSpeed", "SpindleGearStage1UpperSpeed", "SpindleGearStage1OutNum",
        "SpindleGearStage1InputNum", "SpindleGearStage1InputLogic",
        "SpindleGearStage2LowerSpeed", "SpindleGearStage2UpperSpeed", "SpindleGearStage2OutNum",
        "SpindleGearStage2InputNum", "SpindleGearStage2InputLogic",
        "SpindleGearStage3LowerSpeed", "SpindleGearStage3UpperSpeed", "SpindleGearStage3OutNum",
        "SpindleGearStage3InputNum", "SpindleGearStage3InputLogic",
        "SpindleGearStage4LowerSpeed", "SpindleGearStage4UpperSpeed", "SpindleGearStage4OutNum",
        "SpindleGearStage4InputNum", "SpindleGearStage4InputLogic",
        "SpindleGearStage5LowerSpeed", "SpindleGearStage5UpperSpeed", "SpindleGearStage5OutNum",
        "SpindleGearStage5InputNum", "SpindleGearStage5InputLogic",
        "ExtraData01", "ExtraData02", "ExtraData03", "ExtraData04",
        "ExtraData11", "ExtraData12", "ExtraData13", "ExtraData14", "ExtraData15",
        "ExtraData16", "ExtraData17", "ExtraData18", "ExtraData19", "ExtraData20",
    });
    e.Sizes({
        {"EnableHB714", 'L'},
        {"ResumeStopInputNum", 'L'},
        {"ResumeStopInputLogic", 'L'},
        {"ReadyToResumeStopOutNum", 'L'},
    });
    // EnableHB714 is thus transferred as SYS_EDIT.ExtraData01 and saved to file as ExtraData01,
    // while its name in the table stays the same.
    e.Symbols({
        {"EnableHB714", "ExtraData01"},
        {"ResumeStopInputNum", "ExtraData02"},
        {"ResumeStopInputLogic", "ExtraData03"},
        {"ReadyToResumeStopOutNum", "ExtraData04"},
    });
}
