// Board settings against the board: comparison of the checksums.
#include "vxControllerSettings.h"

#include "vxTargetKyron.h"

TSymbolsState TControllerSettings::CheckSymbolsState(TTargetKyron* TargetKyron) const
{
    if (!TargetKyron)
        return symsNotAvailable;
    try {
        int32_t boardCrc = 0;
        if (TargetKyron->GetValue(ksyt_Simple, boardCrc, TKyronArgs{TKyronArg("SYS_DATA.CrcData")}) != 0)
            return symsNotAvailable;
        return uint32_t(boardCrc) == CRC32() ? symsAligned : symsNotAligned;
    } catch (...) {
        return symsNotAvailable;
    }
}
