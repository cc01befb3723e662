// The texts of the runtime data view: the type and data of one answered request by the kind of its canonical
// command, and the status line with the count and, on request, what the exchange waits for.
#pragma once

#include "vxCompileRuntimeDataManager.h"

#include <QString>

// The type column: the translated kind, the M code of the operator and input-group requests, else "0x" and the code.
QString RuntimeDataTypeText(uint32_t CanonCode);
// The data column; a single blank for a kind without data.
QString RuntimeDataDataText(const TCompileRuntimeData& Item);
// What the exchange waits for: "Idle", "Ready", or the command and line of the request; empty while waiting for a
// command of no known kind.
QString RuntimeDataWaitingText(TCompileRuntimeDataState State, uint32_t DataCanonCode, uint32_t DataGCodeLine);
// " Acquired Data = n", with " - [ waiting text ]" when one is given.
QString RuntimeDataStatusText(int32_t Count, const QString& WaitingText);
