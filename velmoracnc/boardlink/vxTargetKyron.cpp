/*
 * Puts one board behind a facade: it opens and closes the link, loads the symbol table and reads
 * or writes symbols by name, with FKyronPC doing the exchanges. Connect comes first, then
 * LoadSymbols, then the typed calls, since range writes look their element type up in the loaded
 * symbols. The C++-typed overloads wrap their value in a TKyrelVariant and go through the variant
 * overloads, which check the arguments, repeat failed exchanges through Try and end in Finish.
 * Finish and the connection methods share the error code and the connection state, and the
 * callbacks report state changes and progress to the owner.
 */
#include "vxTargetKyron.h"

#include <algorithm>

#include <QDir>
#include <QFileInfo>

#include "vxBoardLinkLog.h"
#include "vxExceptionUtils.h"
#include "vxGNUGetTextUtils.h"
#include "vxSysUtils.h"

namespace {

// The texts are translation keys, so changing one here detaches it from its translation. The %s
// stays in the key and is replaced by the device name after translation. A code without a case of
// its own gets the generic text.
const char* ErrorText(int32_t Code) {
  switch (Code) {
    case kTkOk: return "";
    case kTkNoSymbols: return "Unable to load symbols";
    case kTkSymbolsFile: return "Unable to load symbols from file";
    case kTkConnectFailed: return "Unable to get connection with %s";
    case kTkChecksums: return "Unable to get checksums from %s";
    case kTkSymbolsUpload: return "Unable to get symbols from %s";
    case kTkInvalidSymbols: return "Found invalids symbols on %s";
    case kTkSymbolsMismatch: return "Loaded symbols don't match symbols on %s";
    case kTkEmptyName: return "Empty string";
    case kTkBadReference: return "Invalid string";
    case kTkIndexOutOfRange: return "Invalid indexing";
    case kTkUnknownSymbol: return "Unknown symbol";
    case kTkConversion: return "Error during internal conversion";
    case kTkWrongSymbolKind: return "Error for invalid symbol type";
    case kTkBadArguments: return "Error for invalid arguments";
    default: return "Error";
  }
}

// Largest number of elements of one range write, so that each request stays within the
// 200-byte payload of a frame; 0 for a type that cannot be written as a range.
uint32_t ChunkSize(TKyrelSymbolType Type) {
  // The limits keep the element data within 191 bytes, which leaves 9 of the 200 payload bytes for
  // the rest of the request: 95 words take 190 bytes, 47 longs or singles 188, 23 doubles 184. One
  // more element of any of these types would exceed 191.
  switch (Type) {
    case symtp_Byte: return 191;
    case symtp_Word: return 95;
    case symtp_Long: return 47;
    case symtp_Single: return 47;
    case symtp_Double: return 23;
    default: return 0;
  }
}

template <typename T>
std::vector<T> Slice(const std::vector<T>& Src, size_t From, size_t Count) {
  // Without this test the unsigned subtraction below would wrap for a From past the end. With 100
  // elements and a Count of 95, From 0 gives 95 elements, From 95 gives the last 5 and From 100
  // gives none.
  if (From >= Src.size()) return {};
  const size_t n = std::min(Count, Src.size() - From);
  return std::vector<T>(Src.begin() + static_cast<std::ptrdiff_t>(From),
                        Src.begin() + static_cast<std::ptrdiff_t>(From + n));
}

bool IsText(const TKyronArgs& A, size_t I) { return A[I].Kind() == TKyronArg::akText; }
bool IsInt32(const TKyronArgs& A, size_t I) { return A[I].Kind() == TKyronArg::akInt32; }

// The arguments that reading and writing one symbol take by its kind: a simple symbol its name, an array element the
// array's name and the index, a device variable the device and the variable. Other kinds take no check here.
bool FitsSymbolKind(TSymbolType SymbolType, const TKyronArgs& A) {
  // The default accepts other kinds so that the caller's own switch can answer kTkWrongSymbolKind
  // instead of kTkBadArguments.
  switch (SymbolType) {
    case ksyt_Simple: return A.size() == 1 && IsText(A, 0);
    case ksyt_Array: return A.size() == 2 && IsText(A, 0) && IsInt32(A, 1);
    case ksyt_Device: return A.size() == 2 && IsText(A, 0) && IsText(A, 1);
    default: return true;
  }
}

}  // namespace

TTargetKyron::TTargetKyron() {
  FApplicationInfo.Init();
  // The path must end in a delimiter because CachedSymbolsFileName appends the file name to it
  // directly.
  FCachePath = PathWithDelimiter(GetWindowsTempDirectory());
  FTargetDeviceName = _("Target Kyron");
}

// Disconnect can still call the log and state handlers with this object, so whatever they use has
// to outlive it.
TTargetKyron::~TTargetKyron() { Disconnect(); }

// Zero and negative values are ignored and the previous number of attempts stays in force.
void TTargetKyron::SetAttempts(int32_t Value) {
  if (Value > 0 && Value != FAttempts) FAttempts = Value;
}

void TTargetKyron::SetCachePath(const QString& Value) { FCachePath = PathWithDelimiter(Value); }

// The message is built only when the code changes, with the device name of that moment; setting
// the same code again keeps the existing text.
void TTargetKyron::SetErrorCode(int32_t Code) {
  if (Code == FErrorCode) return;
  FErrorCode = Code;
  const char* text = ErrorText(Code);
  FErrorMessage = *text != '\0' ? _(text).replace(QStringLiteral("%s"), FTargetDeviceName) : QString();
}

// The field is set before the handler runs, so a handler that asks for the state sees the new one,
// and setting the same state again from inside it ends at the first test.
void TTargetKyron::SetConnectionState(TConnectionState State) {
  if (State == FConnectionState) return;
  FConnectionState = State;
  if (FOnConnectionStateChange) FOnConnectionStateChange(this, State);
}

// Translation comes before the replacement of %s, because the lookup needs the unchanged key.
void TTargetKyron::Log(TConnectionPhase Phase, const char* Text) {
  if (FOnConnectionPhaseLog)
    FOnConnectionPhaseLog(this, Phase, _(Text).replace(QStringLiteral("%s"), FTargetDeviceName));
}

QString TTargetKyron::KyronModeName(uint8_t Mode) {
  switch (Mode) {
    case 0: return QStringLiteral("INIT");
    case 1: return QStringLiteral("RESET");
    case 2: return QStringLiteral("READY");
    case 3: return QStringLiteral("RUN");
    case 4: return QStringLiteral("STOP");
    case 5: return QStringLiteral("ERROR");
    case kKyronModeUnavailable: return QStringLiteral("UNAVAILABLE");
    default: return QStringLiteral("UNKNOWN");
  }
}

// ---------------------------------------------------------------------------------------------
// Connection

void TTargetKyron::Connect() {
  // An earlier error is cleared even when the link is already open. FConnected stays true after a
  // failed exchange, so reopening such a link takes a Disconnect first.
  SetErrorCode(kTkOk);
  if (FConnected) return;
  SetConnectionState(cncs_Connecting);
  // The state changes last, so a state handler already finds kTkConnectFailed as the error code.
  auto failed = [this] {
    Log(cncp_Error, "Unable to get connection with %s...");
    SetErrorCode(kTkConnectFailed);
    SetConnectionState(cncs_Disconnected);
  };
  Log(cncp_Information, "Opening connection with %s...");
  if (FKyronPC.OpenConnection() != kPcOk) return failed();
  Log(cncp_Information, "Checking connection with %s...");
  if (FKyronPC.RefreshIS() != kPcOk) {
    // The port is open here but FConnected is still false. Disconnect would return early in the
    // state that failed() sets, so the port has to be closed now.
    FKyronPC.CloseCom();
    return failed();
  }
  // This step cannot make Connect fail through a bad answer: it then leaves the application info
  // at its initial values and the connection still counts as made.
  UpdateApplicationInfo();
  Log(cncp_Information, "Connection with %s accomplished.");
  FConnected = true;
  SetConnectionState(cncs_Connected);
}

void TTargetKyron::Disconnect() {
  SetErrorCode(kTkOk);
  // The error state is let through even without a connection, because Finish sets it for a call
  // made on an unusable link; Disconnect then brings the state back to disconnected.
  if (!FConnected && FConnectionState != cncs_Error) return;
  Log(cncp_Information, "Closing connection with %s target...");
  // A failure to close is only logged, so that the flag and state below are still reset and the
  // exception does not leave the destructor, which calls this method.
  try {
    FKyronPC.CloseCom();
  } catch (...) {
    LogCaughtException(lcBoardLink, Q_FUNC_INFO);
  }
  FConnected = false;
  SetConnectionState(cncs_Disconnected);
}

int32_t TTargetKyron::ConnectionCheck() {
  const int32_t rc = IsLinkUsable() ? FKyronPC.CommCheck() : kTkNotConnected;
  return Finish(rc);
}

// Common end of the checked calls. Any code but kTkOk, a bad argument included, puts the state
// into cncs_Error, and the next success brings it back to cncs_Connected. Codes of FKyronPC pass
// through unchanged, so kPcOk and kTkOk must stay equal.
int32_t TTargetKyron::Finish(int32_t Result) {
  SetErrorCode(Result);
  SetConnectionState(Result == kTkOk ? cncs_Connected : cncs_Error);
  return Result;
}

// The mode is read from the status that RefreshIS has just fetched. A failure here shows only in
// the returned value; the error code and the connection state stay as they were.
uint8_t TTargetKyron::GetKyronMode() {
  if (FConnectionState != cncs_Connected) return kKyronModeUnavailable;
  if (FKyronPC.RefreshIS() != kPcOk) return kKyronModeUnavailable;
  return FKyronPC.ISKyrMode();
}

// The values are collected in a local copy that replaces FApplicationInfo only after the last
// query succeeded. Any early return or exception therefore leaves initial values, never a mix of
// old and new ones.
void TTargetKyron::UpdateApplicationInfo() {
  FApplicationInfo.Init();
  try {
    // The result is a reference to the last answer, so each caller copies it before sending the
    // next request.
    auto query = [this](const char* cmd) -> const std::string& {
      if (FKyronPC.SendString(cmd, "") != kPcOk) throw EConvertError(QStringLiteral("query failed"));
      return FKyronPC.GetKyrAnsw();
    };
    // Positions count from 1 and include both ends: hex(a, 3, 4) on "ib0A" reads "0A" and gives
    // 10. The length is tested before substr, and eight digits keep their bit pattern, so
    // "FFFFFFFF" gives -1.
    auto hex = [](const std::string& s, size_t from, size_t to) -> int32_t {
      uint64_t v = 0;
      if (to > s.size() || !TryHexToUInt64(s.substr(from - 1, to - from + 1), v)) {
        throw EConvertError(QStringLiteral("bad number"));
      }
      return static_cast<int32_t>(static_cast<uint32_t>(v));
    };
    TApplicationInfo info;
    {
      const std::string a = query("IB");
      if (a.size() < 4 || a.compare(0, 2, "ib") != 0) return;
      info.KyronCPUID = hex(a, 3, 4);
    }
    {
      const std::string a = query("IL");
      // The exact length guarantees that the fixed positions read below exist.
      if (a.size() != 236 || a.compare(0, 2, "il") != 0) return;
      info.HardwareID = hex(a, 107, 108);
      info.SerialNumber = hex(a, 21, 28);
    }
    {
      const std::string a = query("IG");
      if (a.size() < 16 || a.compare(0, 2, "ig") != 0) return;
      info.Version = hex(a, 3, 6);
      info.Release = hex(a, 7, 10);
      info.InterfaceLevel = hex(a, 11, 14);
      if (a.size() > 16) {
        // The options lie between the 14 leading characters, which are the prefix and three
        // four-digit numbers, and the last two characters, which are left out. An answer of 20
        // characters thus holds 4 option digits, giving 2 option bytes; an odd number of digits
        // discards the whole info.
        const std::string opt = a.substr(14, a.size() - 16);
        if (opt.size() % 2 != 0) return;
        for (size_t i = 0; i < opt.size(); i += 2) info.Options.push_back(static_cast<char>(hex(opt, i + 1, i + 2)));
      }
    }
    // The title is read only after this refresh has succeeded.
    if (FKyronPC.RefreshII() != 0) return;
    info.ProjectID = FKyronPC.AppTitle();
    FApplicationInfo = info;
  } catch (...) {
    LogCaughtException(lcBoardLink, Q_FUNC_INFO);
    FApplicationInfo.Init();
  }
}

// ---------------------------------------------------------------------------------------------
// Symbols

QString TTargetKyron::CachedSymbolsFileName() const {
  // The four checksums form the name, so a board with a different program leads to a different
  // file and an old cache is not picked up. They must be fresh: both callers run RefreshIA first.
  // Passing all parts in one arg call keeps a percent sign in the path from being taken as a
  // placeholder.
  return QStringLiteral("%1%2-%3-%4-%5.dat")
      .arg(FCachePath, QString::fromStdString(LongToHex(FKyronPC.CpuCksSource())),
           QString::fromStdString(LongToHex(FKyronPC.CpuCksSymbol())),
           QString::fromStdString(LongToHex(FKyronPC.CpuCksConfiguration())),
           QString::fromStdString(LongToHex(FKyronPC.CpuCksCode())));
}

QString TTargetKyron::GetCachedSymbolsFileName() {
  return CallProtected(lcBoardLink, Q_FUNC_INFO, [&]() -> QString {
    // The local tests come first, so that no request is sent when the folder is absent or the link
    // is down. An empty result means that there is no cached file to use.
    if (!QDir(FCachePath).exists()) return {};
    if (FKyronPC.Device().ConnectionState() != kycs_Connected) return {};
    if (FKyronPC.RefreshIA() != 0) return {};
    const QString name = CachedSymbolsFileName();
    return QFileInfo(name).isFile() ? name : QString();
  });
}

void TTargetKyron::SaveSymbolsCacheFile() {
  // Without current checksums the table could be stored under the name of another program, so
  // nothing is saved. The result of saving is ignored, since a missing cache only costs another
  // upload.
  if (FKyronPC.RefreshIA() != 0) return;
  (void)FKyronPC.SymbolsManager().SaveSymbolsCachedFile(CachedSymbolsFileName());
}

// Tries the sources from cheapest to slowest: the given file, the cached file for the board's
// checksums, then an upload. The last two are used only with TryLoadFromTarget, and then a given
// file that fails to load is no error by itself. The result goes into the error code only; the
// connection state is not changed through Finish.
int32_t TTargetKyron::LoadSymbols(const QString& FileName, bool TryLoadFromTarget) {
  SetErrorCode(kTkOk);
  bool loaded = false;
  if (!FileName.isEmpty()) {
    loaded = FKyronPC.LoadSymbolsFromFile(FileName) == 0;
    if (!loaded && !TryLoadFromTarget) {
      Log(cncp_Error, "Unable to load symbols !");
      SetErrorCode(kTkSymbolsFile);
      return FErrorCode;
    }
  }
  if (!loaded) {
    if (!TryLoadFromTarget) {
      Log(cncp_Error, "Unable to load symbols !");
      SetErrorCode(kTkNoSymbols);
      return FErrorCode;
    }
    const QString cached = GetCachedSymbolsFileName();
    if (!cached.isEmpty()) {
      Log(cncp_Information, "Loading symbols from cached file !");
      // A cached file that fails to load leaves loaded false, so the upload below takes over.
      loaded = FKyronPC.LoadSymbolsFromFile(cached) == 0;
    }
  }
  if (!loaded) {
    Log(cncp_Information, "Uploading symbols from %s...");
    int16_t rc;
    // An exception is turned into a result code so that it takes the same failure path as a
    // refused upload.
    try {
      rc = FKyronPC.LoadSymbolsFromTarget();
    } catch (...) {
      LogCaughtException(lcBoardLink, Q_FUNC_INFO);
      rc = kPcSymbolsUpload;
    }
    if (rc != kPcOk) {
      Log(cncp_Error, "Unable to get symbols from %s !");
      SetErrorCode(kTkSymbolsUpload);
      return FErrorCode;
    }
    Log(cncp_Information, "Symbols uploaded from %s !");
    SaveSymbolsCacheFile();
  }
  Log(cncp_Information, "Checking symbols validity...");
  // Without a handler the symbols count as valid. A rejection sets the error code but does not
  // unload the table.
  bool valid = true;
  if (FOnCheckSymbols) FOnCheckSymbols(this, valid);
  if (valid) {
    Log(cncp_Information, "Symbols checked and validated !");
  } else {
    Log(cncp_Error, "Found invalids symbols on %s !");
    SetErrorCode(kTkInvalidSymbols);
  }
  return FErrorCode;
}

// Returns the code of the exchange directly, without Finish, so the stored error code and
// connection state do not change. An exception is reported as kTkConversion.
int32_t TTargetKyron::ExecuteCommand(const std::string& Command, const std::string& Arguments) {
  try {
    return FKyronPC.SendString(Command, Arguments);
  } catch (...) {
    LogCaughtException(lcBoardLink, Q_FUNC_INFO);
    return kTkConversion;
  }
}

// Looks the name up in the symbols manager of this link, so it depends on loaded symbols, while
// ExtractSymbolsFromReference is static and works from the reference text alone.
int32_t TTargetKyron::ExtractInfoFromSymbol(const std::string& Symbol, TKyrelSymbolInfo& Info) {
  return FKyronPC.SymbolsManager().ExtractInfoFromSymbol(Symbol, Info);
}

int32_t TTargetKyron::ExtractSymbolsFromReference(const std::string& Reference, TKyrelReferenceSymbols& Symbols) {
  return TKyronSymbolsManager::ExtractSymbolsFromReference(Reference, Symbols);
}

// ---------------------------------------------------------------------------------------------
// Typed access

template <typename Call>
int32_t TTargetKyron::Try(Call&& call) {
  // Repeats the call until it succeeds or the attempts are used up, and returns the last code:
  // with three attempts, two failures and a success give kPcOk. Exceptions are not caught here and
  // end the repetition.
  int32_t rc = kPcOk;
  // At least one call must run, since rc starts as kPcOk and would otherwise report success
  // without any exchange.
  const int32_t attempts = std::max(FAttempts, 1);
  for (int32_t i = 0; i < attempts; ++i) {
    rc = call();
    if (rc == kPcOk) break;
  }
  return rc;
}

int32_t TTargetKyron::GetValue(TSymbolType SymbolType, TKyrelVariant& Value, const TKyronArgs& Args) {
  if (!IsLinkUsable()) return Finish(kTkNotConnected);
  const TKyronArgs a = Args;
  if (!FitsSymbolKind(SymbolType, a)) return Finish(kTkBadArguments);
  int32_t rc;
  switch (SymbolType) {
    case ksyt_Simple: rc = Try([&] { return FKyronPC.ReadSimple(a[0].Text(), Value); }); break;
    case ksyt_Array:
      rc = Try([&] { return FKyronPC.ReadArray(a[0].Text(), static_cast<uint32_t>(a[1].Int()), Value); });
      break;
    case ksyt_Device: rc = Try([&] { return FKyronPC.ReadDevice(a[0].Text(), a[1].Text(), Value); }); break;
    // Reached by kinds that FitsSymbolKind lets through, such as ksyt_ArrayRange, which belongs to
    // GetValues.
    default: rc = kTkWrongSymbolKind; break;
  }
  return Finish(rc);
}

int32_t TTargetKyron::GetValues(TSymbolType SymbolType, TKyrelVariant& Values, const TKyronArgs& Args) {
  if (!IsLinkUsable()) return Finish(kTkNotConnected);
  if (SymbolType != ksyt_ArrayRange) return Finish(kTkWrongSymbolKind);
  const TKyronArgs a = Args;
  if (a.size() != 3 || !IsText(a, 0) || !IsInt32(a, 1) || !IsInt32(a, 2)) return Finish(kTkBadArguments);
  // The range is read in one call, unlike in SetValues, which has to split its data to fit the
  // request frame.
  const int32_t rc = Try([&] {
    return FKyronPC.ReadArrayRng(a[0].Text(), static_cast<uint32_t>(a[1].Int()), static_cast<uint32_t>(a[2].Int()),
                                 Values);
  });
  return Finish(rc);
}

int32_t TTargetKyron::SetValue(TSymbolType SymbolType, const TKyrelVariant& Value, const TKyronArgs& Args) {
  if (!IsLinkUsable()) return Finish(kTkNotConnected);
  const TKyronArgs a = Args;
  if (!FitsSymbolKind(SymbolType, a)) return Finish(kTkBadArguments);
  int32_t rc;
  switch (SymbolType) {
    // A repeated attempt sends the same value to the same place again.
    case ksyt_Simple: rc = Try([&] { return FKyronPC.WriteSimple(a[0].Text(), Value); }); break;
    case ksyt_Array:
      rc = Try([&] { return FKyronPC.WriteArray(a[0].Text(), static_cast<uint32_t>(a[1].Int()), Value); });
      break;
    case ksyt_Device: rc = Try([&] { return FKyronPC.WriteDevice(a[0].Text(), a[1].Text(), Value); }); break;
    default: rc = kTkWrongSymbolKind; break;
  }
  return Finish(rc);
}

int32_t TTargetKyron::SetValues(TSymbolType SymbolType, const TKyrelVariant& Values, const TKyronArgs& Args) {
  if (!IsLinkUsable()) return Finish(kTkNotConnected);
  if (SymbolType != ksyt_ArrayRange) return Finish(kTkWrongSymbolKind);
  const TKyronArgs a = Args;
  // Flags are refused because the loop below has no array to slice for them. The count may come as
  // a 32-bit or a 64-bit argument, the index only as a 32-bit one.
  if (!Values.HasData || Values.SymbolType == symtp_Flag || a.size() != 3 || !IsText(a, 0) || !IsInt32(a, 1) ||
      (a[2].Kind() != TKyronArg::akInt32 && a[2].Kind() != TKyronArg::akInt64)) {
    return Finish(kTkBadArguments);
  }
  int32_t rc = kPcOk;
  try {
    const std::string name = a[0].Text();
    const auto index = static_cast<int32_t>(a[1].Int());
    const auto count = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(a[2].Int())));
    TKyrelSymbolInfo info;
    // The element type comes from the symbol table, not from Values, because the board's type
    // decides how many elements fit into one request. A name that is unknown, not an array or of a
    // type without a chunk size fails before anything is sent.
    if (FKyronPC.SymbolsManager().ExtractInfoFromSymbol(name, info) != kSymOk || !IsArrayGroup(info.DataGroup) ||
        ChunkSize(info.DataType) == 0) {
      return Finish(kPcFailed);
    }
    const uint32_t chunkSize = ChunkSize(info.DataType);
    // 64-bit counters keep next from overflowing when the range ends near the largest 32-bit
    // index.
    int64_t remaining = count;
    int64_t next = index;
    // Writing 100 words from index 10 takes two requests: 95 elements at index 10 from offset 0,
    // then 5 at index 105 from offset 95. A count of zero sends nothing and ends in kPcOk.
    while (remaining > 0) {
      const auto chunk = static_cast<uint32_t>(std::min<int64_t>(remaining, chunkSize));
      const auto from = static_cast<size_t>(next - index);
      // The copy keeps the type and the data mark; the arrays are emptied so that the part carries
      // only its own slice.
      TKyrelVariant part = Values;
      part.A_B.clear();
      part.A_W.clear();
      part.A_L.clear();
      part.A_S.clear();
      part.A_D.clear();
      switch (Values.SymbolType) {
        case symtp_Byte: part.A_B = Slice(Values.A_B, from, chunk); break;
        case symtp_Word: part.A_W = Slice(Values.A_W, from, chunk); break;
        case symtp_Long: part.A_L = Slice(Values.A_L, from, chunk); break;
        case symtp_Single: part.A_S = Slice(Values.A_S, from, chunk); break;
        case symtp_Double: part.A_D = Slice(Values.A_D, from, chunk); break;
        default: break;
      }
      // Attempts are counted per chunk, so a failure does not resend the chunks before it. When a
      // chunk finally fails the loop stops, and the chunks already written stay on the board.
      rc = Try([&] { return FKyronPC.WriteArrayRng(name, static_cast<uint32_t>(next), chunk, part); });
      if (rc != kPcOk) break;
      next += chunk;
      remaining -= chunk;
    }
  } catch (...) {
    LogCaughtException(lcBoardLink, Q_FUNC_INFO);
    // An exception can arrive while rc still holds kPcOk from the start or from the previous
    // chunk, which would pass for success.
    if (rc == kPcOk) rc = kPcFailed;
  }
  return Finish(rc);
}

namespace {

template <typename T>
int32_t ReadTyped(int32_t Rc, const TKyrelVariant& V, T& Out) {
  // A failed read leaves the caller's variable untouched. A failed conversion does overwrite it,
  // with whatever Normalized left in tmp, and shows only in the returned kTkConversion, as Finish
  // has already run for the successful read.
  if (Rc != 0) return Rc;
  T tmp{};
  const bool ok = V.Normalized(tmp);
  Out = std::move(tmp);
  return ok ? 0 : kTkConversion;
}

// Reads one value or an array through the variant and converts it to the caller's type.
template <typename T>
int32_t GetTyped(TTargetKyron& Target, TSymbolType SymbolType, T& Out, const TKyronArgs& Args) {
  TKyrelVariant v;
  // Passing v in the same call that fills it is sound: it is bound by reference, and ReadTyped
  // looks at it only after GetValue has returned.
  return ReadTyped(Target.GetValue(SymbolType, v, Args), v, Out);
}
template <typename T>
int32_t GetTypedArray(TTargetKyron& Target, TSymbolType SymbolType, T& Out, const TKyronArgs& Args) {
  TKyrelVariant v;
  return ReadTyped(Target.GetValues(SymbolType, v, Args), v, Out);
}

}  // namespace

// The requested type need not be the symbol's own: the read fills a variant, and Normalized then
// converts it or reports failure. The same holds for the overloads below.
int32_t TTargetKyron::GetValue(TSymbolType SymbolType, int8_t& Value, const TKyronArgs& Args) {
  return GetTyped(*this, SymbolType, Value, Args);
}
int32_t TTargetKyron::GetValue(TSymbolType SymbolType, double& Value, const TKyronArgs& Args) {
  return GetTyped(*this, SymbolType, Value, Args);
}
int32_t TTargetKyron::GetValue(TSymbolType SymbolType, bool& Value, const TKyronArgs& Args) {
  return GetTyped(*this, SymbolType, Value, Args);
}
int32_t TTargetKyron::GetValue(TSymbolType SymbolType, int32_t& Value, const TKyronArgs& Args) {
  return GetTyped(*this, SymbolType, Value, Args);
}
int32_t TTargetKyron::GetValue(TSymbolType SymbolType, float& Value, const TKyronArgs& Args) {
  return GetTyped(*this, SymbolType, Value, Args);
}
int32_t TTargetKyron::GetValue(TSymbolType SymbolType, int16_t& Value, const TKyronArgs& Args) {
  return GetTyped(*this, SymbolType, Value, Args);
}
// The array overloads accept only ksyt_ArrayRange, with a name and two 32-bit integers as
// arguments.
int32_t TTargetKyron::GetValues(TSymbolType SymbolType, Kyrel_BYTE_DynArray& Values, const TKyronArgs& Args) {
  return GetTypedArray(*this, SymbolType, Values, Args);
}
int32_t TTargetKyron::GetValues(TSymbolType SymbolType, Kyrel_WORD_DynArray& Values, const TKyronArgs& Args) {
  return GetTypedArray(*this, SymbolType, Values, Args);
}
int32_t TTargetKyron::GetValues(TSymbolType SymbolType, Kyrel_LONG_DynArray& Values, const TKyronArgs& Args) {
  return GetTypedArray(*this, SymbolType, Values, Args);
}
int32_t TTargetKyron::GetValues(TSymbolType SymbolType, Kyrel_DOUBLE_DynArray& Values, const TKyronArgs& Args) {
  return GetTypedArray(*this, SymbolType, Values, Args);
}

namespace {

// HasData must be set, because SetValues refuses a variant without it.
TKyrelVariant Scalar(TKyrelSymbolType Type) {
  TKyrelVariant v;
  v.Init();
  v.SymbolType = Type;
  v.HasData = true;
  return v;
}

// A variant of Type that holds Value in Field.
template <typename TField, typename TValue>
TKyrelVariant Holding(TKyrelSymbolType Type, TField TKyrelVariant::*Field, const TValue& Value) {
  // Type and Field have to belong together: SetValues picks the array by the type tag, so
  // symtp_Word with the values in A_B would send an empty slice.
  TKyrelVariant v = Scalar(Type);
  v.*Field = Value;
  return v;
}

}  // namespace

// The C++ type of the argument picks the overload and with it the type tag: a plain 5 goes out as
// symtp_Long and 2.5 as symtp_Double, whatever type the symbol has.
int32_t TTargetKyron::SetValue(TSymbolType SymbolType, int8_t Value, const TKyronArgs& Args) {
  return SetValue(SymbolType, Holding(symtp_Byte, &TKyrelVariant::B, Value), Args);
}
int32_t TTargetKyron::SetValue(TSymbolType SymbolType, bool Value, const TKyronArgs& Args) {
  return SetValue(SymbolType, Holding(symtp_Flag, &TKyrelVariant::F, Value), Args);
}
int32_t TTargetKyron::SetValue(TSymbolType SymbolType, double Value, const TKyronArgs& Args) {
  return SetValue(SymbolType, Holding(symtp_Double, &TKyrelVariant::D, Value), Args);
}
int32_t TTargetKyron::SetValue(TSymbolType SymbolType, int32_t Value, const TKyronArgs& Args) {
  return SetValue(SymbolType, Holding(symtp_Long, &TKyrelVariant::L, Value), Args);
}
int32_t TTargetKyron::SetValue(TSymbolType SymbolType, float Value, const TKyronArgs& Args) {
  return SetValue(SymbolType, Holding(symtp_Single, &TKyrelVariant::S, Value), Args);
}
int32_t TTargetKyron::SetValue(TSymbolType SymbolType, int16_t Value, const TKyronArgs& Args) {
  return SetValue(SymbolType, Holding(symtp_Word, &TKyrelVariant::W, Value), Args);
}
// The whole array is copied into the variant first; the variant overload then cuts it into chunks.
int32_t TTargetKyron::SetValues(TSymbolType SymbolType, const Kyrel_BYTE_DynArray& Values, const TKyronArgs& Args) {
  return SetValues(SymbolType, Holding(symtp_Byte, &TKyrelVariant::A_B, Values), Args);
}
int32_t TTargetKyron::SetValues(TSymbolType SymbolType, const Kyrel_DOUBLE_DynArray& Values, const TKyronArgs& Args) {
  return SetValues(SymbolType, Holding(symtp_Double, &TKyrelVariant::A_D, Values), Args);
}
int32_t TTargetKyron::SetValues(TSymbolType SymbolType, const Kyrel_LONG_DynArray& Values, const TKyronArgs& Args) {
  return SetValues(SymbolType, Holding(symtp_Long, &TKyrelVariant::A_L, Values), Args);
}
int32_t TTargetKyron::SetValues(TSymbolType SymbolType, const Kyrel_WORD_DynArray& Values, const TKyronArgs& Args) {
  return SetValues(SymbolType, Holding(symtp_Word, &TKyrelVariant::A_W, Values), Args);
}
