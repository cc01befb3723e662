/*
 * Brings up the link to the board and settles which side's settings count. Run takes the board
 * lock, calls Steps, and turns whatever Steps raises into an error result through Fail, so a step
 * simply raises to stop. Steps checks address, link, mode, board type, application and interface
 * level before it loads symbols, and compares settings last. Data refresh is switched off before
 * connecting and on again in the branches that end connected. Results travel back in
 * TConnectSequenceResult.
 */
#include "vxConnectSequence.h"

#include <exception>

#include "vxBoardLinkLog.h"
#include "vxDialogUtils.h"
#include "vxExceptionUtils.h"
#include "vxFirmwareManager.h"
#include "vxFormatArgs.h"
#include "vxGNUGetTextUtils.h"
#include "vxModuleInfo.h"
#include "vxNetUtils.h"
#include "vxSysUtils.h"
#include "vxTargetKyron.h"
#include "vxTargetKyronAccess.h"

namespace {

QString Bold(const QString& Text) { return QStringLiteral("<B>") + Text + QStringLiteral("</B>"); }

}  // namespace

// A "/cip" value that is given but does not parse falls through to Fallback without a message.
// Host and Port are written on success alone, so the caller's values survive a false.
bool ParseBoardAddress(const QString& Fallback, QString& Host, int32_t& Port) {
  TNetURI uri;
  const TCmdLineText& address = CmdLine().Cip;
  bool ok = address.Given && uri.InitFromString(address.Value.trimmed());
  if (!ok) ok = uri.InitFromString(Fallback.trimmed());
  if (!ok) return false;
  Host = uri.Host;
  Port = uri.HasPort ? uri.Port : 0;
  return true;
}

void TConnectSequence::Progress(TTargetKyron& Target, TConnectionPhase Phase, const QString& Text) {
  if (!ReportProgress) return;
  const TConnectionPhaseLogEvent& handler = Target.OnConnectionPhaseLog();
  if (handler) handler(nullptr, Phase, Text);
}

// ShowCustomMessage answers CustomButtonBase plus the button's index, so the order of the button
// list and the cases below must be changed together.
TUserAnswer TConnectSequence::AskSettingsChoice() {
  const int32_t answer = ShowCustomMessage(
      _("Settings Data Not Aligned"), _("Select Desired Option:"), _("CNC Board and PC Settings are different."),
      _("The settings stored in PC's recipe are differents than the settings stored in CNC Board.\\n\\nUpload: Copy "
        "Settings from CNC Board to PC.\\nDownload: Copy Settings from PC to CNC Board.\\nAbort: Stop Connection "
        "Procedure."),
      QStringList{_("Upload"), _("Download"), _("Abort")}, tiQuestion);
  switch (answer) {
    case CustomButtonBase + 0: return usanUpload;
    case CustomButtonBase + 1: return usanDownload;
    // Abort, and a question closed without a choice, stop the procedure.
    default: return usanAbort;
  }
}

void TConnectSequence::ShowSettingsChanged() {
  ShowCustomMessage(_("Info about settings check"), _("Press OK button to continue"),
                    _("CNC Board has changed some settings !"),
                    _("Some data has been arbitrarily changed from the CNC Board data checkings engine. This is not an "
                      "issue but a right behaviour. Settings has been reloaded to match working CNC Board settings."),
                    QStringList{_("OK")}, tiInformation);
}

// The result is complete before the progress handler is called.
void TConnectSequence::Finish(TTargetKyron& Target, TConnectSequenceResult& Result, const QString& Text) {
  Result.ApplicationInfo = Target.ApplicationInfo();
  Result.JobState = jbstDone;
  Progress(Target, cncp_Information, Text);
}

// Disconnecting and reporting have separate try blocks, so a raise while disconnecting does not
// suppress the error line. The result is filled in before either of them.
void TConnectSequence::Fail(TTargetKyron& Target, TConnectSequenceResult& Result, const QString& Text) noexcept {
  Result.ApplicationInfo.Init();
  Result.JobState = jbstError;
  Result.FailureText = Text;
  try {
    Target.Disconnect();
  } catch (...) {
    LogCaughtException(lcBoardLink, Q_FUNC_INFO, "disconnecting");
  }
  if (Text.isEmpty()) return;
  try {
    Progress(Target, cncp_Error, Text);
  } catch (...) {
    LogCaughtException(lcBoardLink, Q_FUNC_INFO, "reporting the failure");
  }
}

TConnectSequenceResult TConnectSequence::Run() {
  TConnectSequenceResult result;
  result.ApplicationInfo.Init();
  TTargetKyronAccess* access = nullptr;
  try {
    access = FHost.TargetKyronAccess();
  } catch (...) {
    LogCaughtException(lcBoardLink, Q_FUNC_INFO, "asking for the board access");
  }
  if (access == nullptr) {
    result.JobState = jbstError;
    return result;
  }

  // Held until Run returns, so the attempts are restored and OnUnlocking is called while the board
  // is still locked.
  TTargetKyronLock lock(*access);
  TTargetKyron& target = lock.Target();
  bool locked = false;
  try {
    target.SetAttempts(kConnectAttempts);
    if (OnLocked) {
      OnLocked(target);
    }
    // Set after OnLocked has returned: if that callback raises, OnUnlocking is not called.
    locked = true;
    Steps(target, result);
  } catch (const EAbortMessage& e) {
    // A failed check with its reason, which becomes the sequence's failure text.
    LogCaughtException(lcBoardLink, Q_FUNC_INFO, "step");
    Fail(target, result, e.Message());
  } catch (...) {
    LogCaughtException(lcBoardLink, Q_FUNC_INFO, "step");
    Fail(target, result, QString());
  }
  // Reached after success and failure alike, so the raised attempt count does not outlast the
  // sequence.
  target.SetAttempts(kNormalAttempts);
  if (locked && OnUnlocking) {
    try {
      OnUnlocking(target);
    } catch (...) {
      LogCaughtException(lcBoardLink, Q_FUNC_INFO, "unlocking");
    }
  }
  return result;
}

void TConnectSequence::Steps(TTargetKyron& Target, TConnectSequenceResult& Result) {
  TTargetKyronAccess& access = *FHost.TargetKyronAccess();

  // Board address: "/cip" first, else the program setting.
  QString host;
  int32_t port = 0;
  // A raise here reaches Run's EAbortMessage handler, and its text becomes FailureText.
  if (!ParseBoardAddress(FHost.ResourceIP(), host, port)) RaiseAbortMessage(_("Invalid IP address."));
  Target.KyronPC().Device().SetTCPHost(host.toStdString());
  // An address without a port comes back as 0 and selects kKyronProgPort.
  Target.KyronPC().Device().SetTCPPort(port != 0 ? port : kKyronProgPort);

  // Stays off while symbols and settings may still disagree; the branches below enable it once
  // both sides match.
  access.SetRefreshDataEnabled(false);

  Target.Connect();
  if (Target.ErrorCode() != kTkOk) RaiseAbortMessage(_("Unable to get connection with CNC Board."));

  if (Target.GetKyronMode() != kConnectRequiredMode)
    RaiseAbortMessage(_("CNC Board in wrong state. Reboot it and connect again."));

  // Board type: the third answer byte of "IB" (characters 3 and 4 of the answer text).
  TTCPBin01& device = Target.KyronPC().Device();
  if (device.SendString("IB", "") != kTcpOk) RaiseAbortMessage(_("CNC Board info recovering error !"));
  const std::string answer = device.TargetAnswer();
  // With "52" at indexes 2 and 3 the value is 0x52, which is 82 decimal. The length test comes
  // first because substr raises when its start lies beyond the end.
  uint64_t typeByte = 0;
  if (answer.size() < 4 || !TryHexToUInt64(answer.substr(2, 2), typeByte))
    RaiseAbortWithReason(lcBoardLink, QStringLiteral("connect: the board's info answer '%1' holds no board type")
                                          .arg(QString::fromStdString(answer)));
  const int boardType = static_cast<int>(typeByte);
  if (!IsSupportedBoardType(boardType)) RaiseAbortMessage(_("Connected board is not a valid CNC Board !"));

  const TApplicationInfo& app = Target.ApplicationInfo();
  if (!IsAcceptedApplicationName(app.ProjectID)) {
    RaiseAbortMessage(_("The CNC Board is empty and without Firmware.") + QStringLiteral("<BR>") +
                      _("Use the Board Firmware Manager menu to download one!"));
  }
  if (app.InterfaceLevel != kConnectInterfaceLevel) {
    RaiseAbortMessage(Format(_("PC Control Software do not match CNC Board protocol. Found v%d instead of v%d !") +
                                 QStringLiteral("<BR>") + _("Update CNC Board with a compatible Firmware."),
                             {app.InterfaceLevel, kConnectInterfaceLevel}));
  }

  if (Target.LoadSymbols(QString(), true) != kTkOk) RaiseAbortMessage(_("Error during CNC Board symbols uploading !"));
  Progress(Target, cncp_Information, _("Recovering settings..."));

  IControllerSettingsLink* settings = FHost.ControllerSettings();
  if (settings == nullptr)
    RaiseAbortWithReason(lcBoardLink, QStringLiteral("connect: no board settings to compare with the board's"));

  // Reads the board into a second settings object, so a failed read leaves the panel's settings as
  // they were.
  auto uploadPath = [&](bool announce) {
    if (announce) Progress(Target, cncp_Information, _("Uploading data settings from CNC Board..."));
    std::unique_ptr<IControllerSettingsLink> board = settings->CreateNew();
    if (!board->LoadFromTarget(&Target, false))
      RaiseAbortMessage(_("Error during CNC Board data settings uploading !"));
    // Compared before Assign; afterwards both checksums would describe the same data and the
    // change would go unnoticed.
    Result.SettingsAreChanged = board->CRC32() != settings->CRC32();
    settings->Assign(*board);
    board.reset();
    access.SetRefreshDataEnabled(true);
    Finish(Target, Result, Bold(_("Connected and aligned !")));
  };

  // An unreadable checksum leads straight to the upload without a question, and UserAnswer then
  // keeps its initial usanAbort.
  switch (settings->CheckSymbolsState(&Target)) {
    case symsAligned: {
      access.SetRefreshDataEnabled(true);
      // Looks for packages of the same board type and version. With release 5 on the board and 7
      // in the folder the outcome is jbstNeedUpdate; with 7 on both it is jbstDone.
      const int32_t latest = TFirmwareManager::GetLatestFirmware(FHost.UserDataPath() + QStringLiteral("firmware"),
                                                                 boardType, app.Version);
      if (app.Release < latest) {
        Result.JobState = jbstNeedUpdate;
        Progress(Target, cncp_Information,
                 QStringLiteral("<B>") + _("Connected and aligned !") + QStringLiteral("</B><BR><BLINK>") +
                     _("PS: There is a new firmware version !!!"));
      } else {
        Finish(Target, Result, Bold(_("Connected and aligned !")));
      }
      break;
    }
    case symsNotAligned: {
      // Either flag is enough to skip the question and send the panel's settings.
      if (FHost.EnableOverwriteCNCBoardSettingsAtConnection() || OverwriteCNCSettings) {
        Result.UserAnswer = usanDownload;
      } else {
        Result.UserAnswer = AskSettingsChoice();
      }
      switch (Result.UserAnswer) {
        case usanUpload: uploadPath(true); break;
        case usanDownload: {
          Progress(Target, cncp_Information, _("Downloading settings to CNC Board..."));
          if (!settings->SaveToTarget(&Target))
            RaiseAbortMessage(_("Error during CNC Board data settings downloading !"));
          Progress(Target, cncp_Information, _("Verifing settings sent to CNC Board..."));
          // Reads the settings back because the board may adjust what it receives. If the
          // checksums differ, the board's version replaces the panel's, so both still end up
          // equal.
          std::unique_ptr<IControllerSettingsLink> back = settings->CreateNew();
          if (!back->LoadFromTarget(&Target, false))
            RaiseAbortMessage(_("Error during CNC Board data settings uploading !"));
          if (settings->CRC32() != back->CRC32()) {
            if (ShowSettingsChangedInfo) ShowSettingsChanged();
            Result.SettingsAreChanged = true;
            settings->Assign(*back);
          }
          back.reset();
          access.SetRefreshDataEnabled(true);
          Finish(Target, Result, Bold(_("Connected and aligned !")));
          break;
        }
        default:
          // The operator's abort is not raised as an error: it disconnects here and returns
          // normally, so Run keeps jbstAbort and does not call Fail.
          Target.Disconnect();
          Result.JobState = jbstAbort;
          Result.FailureText = _("Connection aborted !");
          Progress(Target, cncp_Information, Bold(Result.FailureText));
          break;
      }
      break;
    }
    case symsNotAvailable: uploadPath(false); break;
  }
}
