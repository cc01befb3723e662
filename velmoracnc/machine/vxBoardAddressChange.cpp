/*
 * Checks the board's state before its address is changed and reports one of three outcomes. Work
 * in progress ends the procedure at once, an open connection needs the operator's consent, and the
 * link is closed only after both checks, so a refusal or an abort leaves it as it was.
 */
#include "vxBoardAddressChange.h"

#include "vxCNCManagerRoles.h"
#include "vxConnectionManager.h"
#include "vxDialogUtils.h"
#include "vxGNUGetTextUtils.h"
#include "vxKyronDataMonitor.h"

#include <QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(lcBoardAddressChange, "velmoracnc.machine.boardaddress")
}  // namespace

TBoardAddressChangeStart PrepareBoardAddressChange(IMachineStateLink& MachineState,
                                                   IMachineConnectionLink& MachineConnection) {
  const bool connected = MachineState.ConnectionState() == cncs_Connected;
  const TKyronDataMonitor* monitor = MachineState.KyronDataMonitor();
  // The monitor is asked only while the link is up; otherwise smDisconnected stands in, so a state
  // read before the link went down cannot refuse the change.
  const TStateMachine state = connected && monitor ? monitor->StateMachine() : smDisconnected;
  if (IsBoardAtWork(state)) {
    qCInfo(lcBoardAddressChange) << "address change refused: the board is at work, state" << int(state);
    ShowCustomMessage(_("Change Board IP"), _("The CNC Board is working"),
                      _("The CNC Board IP cannot be changed while a job, a jog or a homing is running.\n\n"
                        "Wait for its end, or stop it, and try again."),
                      QString(), {_("OK")}, tiWarning);
    return bacs_Refused;
  }
  if (connected) {
    const int32_t answer =
        ShowCustomMessage(_("Connection already active"), _("Select desired option:"),
                          _("Found an already active connection with a CNC Board which need to be closed."),
                          _("To enter in Change CNC Board IP panel is necessary to close the active connection\\n\\n"
                            "Continue: Closes active connection.\\nAbort: Stop Change CNC Board IP procedure."),
                          {_("Continue"), _("Abort")}, tiQuestion);
    // Only the Continue button goes on; another answer leaves the connection open.
    if (answer != CustomButtonBase) return bacs_Aborted;
  }
  // Not limited to cncs_Connected: a link in some other state is told to disconnect too.
  if (TConnectionManager* connection = MachineConnection.ConnectionManager()) connection->Disconnect();
  return bacs_Ready;
}
