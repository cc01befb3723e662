/*
 * Joins the warning, the order code and the question into one message of six lines, two of them
 * blank, and reduces the answer to a bool.
 */
#include "vxWorkOrderCommands.h"

#include "vxDialogUtils.h"
#include "vxGNUGetTextUtils.h"

#include <QStringList>

bool ConfirmWorkOrderCommand(bool Archive, const QString& OrderCode) {
  const QString first = Archive ? _("This operation will archive the selected work order.")
                                : _("This operation will delete the selected work order.");
  const QString second = Archive ? _("The work order can no longer be modified or deleted.")
                                 : _("The work order can no longer be recovered.");
  const QStringList lines = {first,     second,
                             QString(), _("Order Code") + QStringLiteral(" : ") + OrderCode,
                             QString(), _("Are you sure you want to continue ?")};
  const int32_t answer =
      ShowCustomMessage(_("User Confirmation Request"), _("Select desired option:"), lines.join(QStringLiteral("\r\n")),
                        QString(), {_("Continue"), _("Abort")}, tiWarning);
  // Continue is the first button and answers with CustomButtonBase. Any other result counts as a
  // refusal, so the two captions must keep their order.
  return answer == CustomButtonBase;
}
