#include "vxScan3DAcquiring.h"

#include "vxKyronDataScan3DData.h"
#include "vxProcessLog.h"
#include "vxScan3DPhases.h"
#include "vxScan3DUtils.h"
#include "vxTargetKyronAccess.h"

#include <algorithm>
#include <memory>
#include <mutex>

namespace {
const char* const kReadBlockSymbol = "INTFMON.Scan3DReadBlock";
}

TAcquiringThreadWrapper::TAcquiringThreadWrapper(bool CreateSuspended, TKyronDataScan3DData& AKyronDataScan3DData,
                                                 TScan3DBlockDataStorage& Storage, TTargetKyronAccess& Access)
    : TThreadWrapper(true), FKyronDataScan3DData(AKyronDataScan3DData), FStorage(Storage), FAccess(Access) {
  MainEntryPoint = [this](TThreadWrapper* Thread) { Acquire(Thread); };
  if (!CreateSuspended) Start();
}

TAcquiringThreadWrapper::~TAcquiringThreadWrapper() { TerminateAndWait(); }

void TAcquiringThreadWrapper::Acquire(TThreadWrapper* Thread) {
  while (!Thread->Terminated()) {
    try {
      Pass();
    } catch (const std::exception& e) {
      // One failed pass does not end the acquisition: the block is taken on the next one.
      qCWarning(lcProcess) << "scan acquisition pass failed:" << e.what();
    }
    QThread::msleep(kScanPollMs);
  }
}

void TAcquiringThreadWrapper::Pass() {
  TKyronDataScan3DData& data = FKyronDataScan3DData;
  data.Update();
  // One copy of the block for the number, the count and the points, taken under the holder's lock alone.
  TScan3DBlockData block[kScan3DMaxBlockPoints];
  int32_t number = 0, points = 0;
  data.Lock();
  const bool valid = IsValidValueState(data.ValueState());
  if (valid) {
    number = data.Scan3DBlockNum();
    // A count the block has no room for reads no point beyond it (a signed byte above 127 reads none).
    points = std::min<int32_t>(data.Scan3DPoints(), kScan3DMaxBlockPoints);
    for (int32_t i = 0; i < points; ++i) block[i] = data.GetScan3DBlockData(i);
  }
  data.Unlock();
  // A block whose count is 0 is no block: the board's cleared block at the start must not stand for the first one.
  if (!valid || points == 0 || (FHasBlock && number == FLastBlockNum)) return;
  FHasBlock = true;
  FLastBlockNum = number;
  {
    std::lock_guard lock(FStorage);
    for (int32_t i = 0; i < points; ++i) FStorage.AddData(0, std::make_unique<TScan3DBlockData>(block[i]));
  }
  {
    TTargetKyronLock board(FAccess);
    if (board.Target().SetValue(ksyt_Simple, number, TKyronArgs{TKyronArg(kReadBlockSymbol)}) != kTkOk)
      qCWarning(lcProcess) << "scan block" << number << "not acknowledged";
  }
  FBlocksTaken.fetch_add(1);
  FPointsTaken.fetch_add(std::max(points, 0));
}
