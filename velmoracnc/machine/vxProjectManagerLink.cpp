/*
 * Adapts the project manager to the role interfaces through which the CNC manager uses it. Calls
 * go inwards: they are passed to FManager or to one of its parts, such as the simulator, the tool
 * paths, the board transfer or the resume points, so the compile and playback state stays there
 * and is read afresh on every call. Events go outwards: SetEvents and SetSimulatorFillEvents put
 * small wrappers on the project manager and its simulator, which drop the sender and call the
 * stored handlers. Those handlers are the only state kept here besides FManager, and a mutex
 * guards the two that run on the filling thread.
 */
#include "vxProjectManagerLink.h"

#include "vxCNCInterpolatorTypes.h"
#include "vxCNCSimulatorManager.h"
#include "vxIGLSceneFrame.h"
#include "vxProjectManager.h"
#include "vxToolPathManager.h"
#include "vxTransferManager.h"
#include "vxVelmoraCNCCompiler.h"

// Connects no events: the outside hears nothing through the link until SetEvents and
// SetSimulatorFillEvents have been called.
TProjectManagerLink::TProjectManagerLink(ICNCManager& Manager) : FManager(std::make_unique<TProjectManager>(Manager)) {}

// Defaulted here and not in the header, because the unique_ptr needs the complete TProjectManager
// to delete it and the header only declares the class. Members go in reverse order of declaration,
// so FManager is destroyed while the handlers and FFillEventsLock still exist.
TProjectManagerLink::~TProjectManagerLink() = default;

// Each wrapper captures its own copy of a handler, so Events may go away after the call and later
// changes to it have no effect. Another call replaces the whole set. Any handler may be left
// empty: the wrappers test it first, since calling an empty std::function throws.
void TProjectManagerLink::SetEvents(const TProjectManagerEvents& Events) {
  TProjectManager& m = *FManager;
  // Mode converts from the enum to the handler's int32_t in this call, giving the same numbering
  // that CompileMode() returns.
  m.OnCompileBegin = [f = Events.CompileBegin](TProjectManager*, TCompileMode Mode) {
    if (f) f(Mode);
  };
  m.OnCompileEnd = [f = Events.CompileEnd](TProjectManager*, TCompileMode Mode) {
    if (f) f(Mode);
  };
  m.OnCompileClear = [f = Events.CompileClear](TProjectManager*) {
    if (f) f();
  };
  m.OnCompileMessage = [f = Events.CompileMessage](TProjectManager*, int32_t Line, int32_t Code, int32_t FileLine,
                                                   const QString& FileName, const QString& Msg) {
    if (f) f(Line, Code, FileLine, FileName, Msg);
  };
  // Without a handler Code is left as the caller passed it, not emptied.
  m.OnGCodeGetSources = [f = Events.GCodeGetSources](TProjectManager*, QString& Code) {
    if (f) Code = f();
  };
  m.OnGCodeSetSources = [f = Events.GCodeSetSources](TProjectManager*, const TTextPieces& Code) {
    if (f) f(Code);
  };
  m.OnCompileProgress = [f = Events.CompileProgress](TProjectManager*, int32_t Progress) {
    if (f) f(Progress);
  };
  // Stored before the event is connected, so that an update raised straight afterwards already
  // finds its handler.
  FSimulatorUpdate = Events.SimulatorUpdate;
  m.SimulatorManager().OnSimulatorUpdate = TCNCSimulatorUpdateEvent(this, &TProjectManagerLink::DoSimulatorUpdate);
}

void TProjectManagerLink::DoSimulatorUpdate(void*, int64_t DataIndex) {
  if (FSimulatorUpdate) FSimulatorUpdate(DataIndex);
}

void TProjectManagerLink::CoreCompileRuntimeResume() { FManager->CoreCompileRuntimeResume(); }
void TProjectManagerLink::CoreCompileRuntimeStop() { FManager->CoreCompileRuntimeStop(); }
void TProjectManagerLink::ClearToolPaths() { FManager->ToolPathManager().Clear(); }
TCompileRuntimeState TProjectManagerLink::CompileRuntimeState() { return FManager->CompileRuntimeState(); }
bool TProjectManagerLink::Compiled() { return FManager->Compiled(); }
bool TProjectManagerLink::CanContinue() { return FManager->CanContinue(); }
bool TProjectManagerLink::CanResume() { return FManager->CanResume(); }
QString TProjectManagerLink::ResumeRefusal() { return FManager->ResumeRefusal(); }
int32_t TProjectManagerLink::StartResumePointsCount() { return FManager->StartResumePoints().Count(); }

// The cheap state tests come first, and the checksum decides last. The board value arrives signed
// and is cast to compare bit patterns: a BoardFileCRC of -1 matches a compiled checksum of
// 4294967295. The mode test has only a lower bound, so it relies on the program modes being the
// highest values of TCompileMode; a new mode placed above them would pass as well.
bool TProjectManagerLink::CompiledProgramMatches(int32_t BoardFileCRC) {
  return FManager->CompileMode() >= cmmd_Program && FManager->ToolPathInfo().AxisOutOfBounds == aoob_None &&
         FManager->CompiledCRC() == static_cast<uint32_t>(BoardFileCRC);
}

QString TProjectManagerLink::HUDUserMessage() { return FManager->HUDUserMessage(); }
bool TProjectManagerLink::CompileProgramForAnalysis(TToolPathMode Mode) {
  return FManager->CompileProgramForAnalysis(Mode);
}
QString TProjectManagerLink::GCodeToolsFileName() { return FManager->GCodeToolsFileName(); }
QString TProjectManagerLink::GCodeParametersFileName() { return FManager->GCodeParametersFileName(); }
QString TProjectManagerLink::FileName() { return FManager->FileName(); }
void TProjectManagerLink::Load(const QString& FileName) { FManager->Load(FileName); }
bool TProjectManagerLink::SaveToFile(const QString& FileName) { return FManager->SaveToFile(FileName); }
void TProjectManagerLink::Clear() { FManager->Clear(); }
bool TProjectManagerLink::Modified() { return FManager->Modified(); }
void TProjectManagerLink::SetModified(bool Value) { FManager->SetModified(Value); }
bool TProjectManagerLink::FileChangedExternally() { return FManager->FileChangedExternally(); }
void TProjectManagerLink::ClearFileChangedExternally() { FManager->ClearFileChangedExternally(); }
int32_t TProjectManagerLink::CompileMode() { return static_cast<int32_t>(FManager->CompileMode()); }

bool TProjectManagerLink::DoOperatorResponseSet(const TOperatorRequestInfo& Request,
                                                const TOperatorResponseInfo& Response) {
  return FManager->DoOperatorResponseSet(Request, Response);
}

TCompileRuntimeDataManager& TProjectManagerLink::CompileRuntimeDataManager() {
  return FManager->CompileRuntimeDataManager();
}

QString TProjectManagerLink::CompilerVersion() {
  TCNCVersion version;
  // Zero is the library's success result; with any other the version record is not read.
  return CompilerGetVersion(version) == 0 ? version.Version : QString();
}

bool TProjectManagerLink::SimulatorHasData() { return FManager->SimulatorManager().HasData(); }

bool TProjectManagerLink::SimulatorCan(TSimulatorOperation Operation) {
  const TCNCSimulatorManager& s = FManager->SimulatorManager();
  switch (Operation) {
    case smop_Continue: return s.CanProgramContinue();
    case smop_Pause: return s.CanProgramPause();
    case smop_Start: return s.CanProgramStart();
    case smop_StepBackward: return s.CanProgramStepBackward();
    case smop_StepForward: return s.CanProgramStepForward();
    case smop_Stop: return s.CanProgramStop();
  }
  // Reached only by a value that is none of the listed operations; answering false makes
  // SimulatorRun ignore it too.
  return false;
}

TCNCSimulatorState TProjectManagerLink::SimulatorState() { return FManager->SimulatorManager().State(); }
TCNCSimulatorAxesInfo TProjectManagerLink::SimulatorAxesInfo() { return FManager->SimulatorManager().AxesInfo(); }
// Goes straight to the simulator, without the CanProgramStop test that SimulatorRun(smop_Stop)
// makes first.
void TProjectManagerLink::SimulatorProgramStop() { FManager->SimulatorManager().ProgramStop(); }
void TProjectManagerLink::SetSimulatorDisabledByOption(bool Value) {
  FManager->SimulatorManager().SetDisabledByOption(Value);
}

bool TProjectManagerLink::CompileProgram(TToolPathMode Mode) { return FManager->CompileProgram(Mode); }
bool TProjectManagerLink::CompileProgramFromLine(TToolPathMode Mode, uint32_t Line) {
  return FManager->CompileProgramFromLine(Mode, Line);
}
bool TProjectManagerLink::CompileProgramForResume(TToolPathMode Mode) {
  return FManager->CompileProgramForResume(Mode);
}
bool TProjectManagerLink::CompileProgramForResumeFromLine(TToolPathMode Mode, uint32_t Line) {
  return FManager->CompileProgramForResumeFromLine(Mode, Line);
}
bool TProjectManagerLink::CompileMDI(TToolPathMode Mode, const QString& GCode) {
  return FManager->CompileMDI(Mode, GCode);
}
bool TProjectManagerLink::CompileMacro(TToolPathMode Mode, const QString& FileName) {
  return FManager->CompileMacro(Mode, FileName);
}
bool TProjectManagerLink::CanStart() { return FManager->CanStart(); }

void TProjectManagerLink::StartResumePoint(int32_t Index, int32_t& Line, int32_t& BlockId) {
  // One copy of the point supplies both results, so the line and the block id belong together.
  const TCNCStartResumePoint p = FManager->StartResumePoints().GetPoint(Index);
  Line = p.Line;
  BlockId = p.BlockId;
}

void TProjectManagerLink::InvalidateCompilation() { FManager->InvalidateCompilation(); }
void TProjectManagerLink::TransferToTarget() { FManager->TransferManager().TransferToTarget(); }
TCNCToolPathInfo TProjectManagerLink::ToolPathInfo() { return FManager->ToolPathInfo(); }
std::vector<int32_t> TProjectManagerLink::StartResumePointLines() { return FManager->StartResumePoints().Lines(); }
QString TProjectManagerLink::ToolPathStoreID() { return FManager->ToolPathManager().ToolPathStore().ID(); }
IVMGeometry* TProjectManagerLink::MachineModel() {
  // Looked up on each call and not kept, so a frame attached or detached in the meantime is
  // noticed.
  IGLSceneFrame* frame = FManager->GLSceneFrame();
  return frame ? frame->VMGeometry() : nullptr;
}

QByteArray TProjectManagerLink::ToolPathStoreData() {
  return FManager->ToolPathManager().ToolPathStore().GetStoreDataBytes();
}
uint32_t TProjectManagerLink::SimulatorCurrentTime() { return FManager->SimulatorManager().CurrentTime(); }
int32_t TProjectManagerLink::SimulatorSpeedTrack() { return FManager->SimulatorManager().SpeedTrack(); }
void TProjectManagerLink::AbortCompile() { FManager->AbortCompile(); }
void TProjectManagerLink::ClearData() { FManager->ClearData(); }

// A refused operation is dropped without a result; a caller that must know asks SimulatorCan
// beforehand.
void TProjectManagerLink::SimulatorRun(TSimulatorOperation Operation) {
  // The playback's own operations would start a playback without samples; the availability rules say when they act.
  if (!SimulatorCan(Operation)) return;
  TCNCSimulatorManager& s = FManager->SimulatorManager();
  // Must list the same operations as SimulatorCan: one added only there would be allowed and then
  // do nothing here.
  switch (Operation) {
    case smop_Continue: s.ProgramContinue(); break;
    case smop_Pause: s.ProgramPause(); break;
    case smop_Start: s.ProgramStart(); break;
    case smop_StepBackward: s.ProgramStepBackward(); break;
    case smop_StepForward: s.ProgramStepForward(); break;
    case smop_Stop: s.ProgramStop(); break;
  }
}

bool TProjectManagerLink::SimulatorHasLineInfo(int32_t Line) {
  return FManager->SimulatorManager().HasLineSimlationInfo(Line);
}

bool TProjectManagerLink::SimulatorPlaceAndPauseToLine(int32_t Line) {
  TCNCSimulatorManager& s = FManager->SimulatorManager();
  // Tested before anything moves, so a line without samples leaves the playback where it was.
  if (!s.HasLineSimlationInfo(Line)) return false;
  s.ProgramPlaceAndPauseToLine(Line);
  return true;
}

void TProjectManagerLink::SetSimulatorCurrentTime(uint32_t Value) {
  FManager->SimulatorManager().SetCurrentTime(Value);
}
void TProjectManagerLink::SetSimulatorSpeedTrack(int32_t Value) { FManager->SimulatorManager().SetSpeedTrack(Value); }

double TProjectManagerLink::SimulatorSpeedFactor() { return FManager->SimulatorManager().SpeedFactor(); }
TCNCSimulatorDataStatus TProjectManagerLink::SimulatorDataStatus() { return FManager->SimulatorManager().DataStatus(); }
int64_t TProjectManagerLink::SimulatorSampleCount() { return FManager->SimulatorManager().PlotDataCount(); }
uint32_t TProjectManagerLink::SimulatorSampleTime() { return FManager->SimulatorManager().InterpSampleTime(); }
// Out is the caller's buffer and needs room for Count records.
int64_t TProjectManagerLink::SimulatorReadSamples(int64_t First, int64_t Count, TCNCSimulatorAxesInfo* Out) {
  return FManager->SimulatorManager().ReadSamples(First, Count, Out);
}

void TProjectManagerLink::SetSimulatorFillEvents(std::function<void()> AddBegin, std::function<void()> AddEnd) {
  {
    // Both handlers change under one lock, so the filling thread cannot copy a std::function that
    // is half assigned.
    std::lock_guard<std::mutex> lock(FFillEventsLock);
    FSimulatorAddBegin = std::move(AddBegin);
    FSimulatorAddEnd = std::move(AddEnd);
  }
  TCNCSimulatorManager& s = FManager->SimulatorManager();
  s.OnSimulatorAddBegin = TCNCSimulatorAddBeginEvent(this, &TProjectManagerLink::DoSimulatorAddBegin);
  s.OnSimulatorAddEnd = TCNCSimulatorAddEndEvent(this, &TProjectManagerLink::DoSimulatorAddEnd);
}

// Copies the handler under the lock and calls it after the release. The handler may therefore call
// SetSimulatorFillEvents itself, which would otherwise deadlock on the non-recursive mutex, and
// the main thread does not wait for it to finish. The price is that a handler copied just before a
// replacement can still run after SetSimulatorFillEvents has returned, so what it captures must
// live that long.
void TProjectManagerLink::DoSimulatorAddBegin(void*) {
  std::function<void()> handler;
  {
    std::lock_guard<std::mutex> lock(FFillEventsLock);
    handler = FSimulatorAddBegin;
  }
  if (handler) handler();
}

// Copies and calls like DoSimulatorAddBegin, but reads its handler anew at the end of the fill. If
// the handlers are replaced during a fill, the new AddEnd runs without its AddBegin having been
// called, so it must not depend on that.
void TProjectManagerLink::DoSimulatorAddEnd(void*) {
  std::function<void()> handler;
  {
    std::lock_guard<std::mutex> lock(FFillEventsLock);
    handler = FSimulatorAddEnd;
  }
  if (handler) handler();
}
