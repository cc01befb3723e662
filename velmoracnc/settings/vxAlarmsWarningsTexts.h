// Texts of the motion board's alarms and warnings (code, info 1, info 2) as the operator reads them, the CNC log
// keeps them and the remote API reports them. Every fixed text is an English message translated at run time before
// the numbers are put in; the brackets and separators added here are not translated. Custom alarms and warnings
// take their texts from the machine's custom messages; without one a built text names the input or register.
#pragma once

#include <QString>

#include <cstdint>

class TMessagesManager;

// Where custom texts come from: the machine's custom messages (none: every custom text is the built one) in a
// language (empty: the current user-interface language).
struct TAlarmTextsSource {
  const TMessagesManager* Messages = nullptr;
  QString Language;
};

// The alarm's text, without a code prefix; an unknown code gives "CNC internal error !".
QString GetAlarmText(int32_t Code, int32_t Info1, int32_t Info2, const TAlarmTextsSource& Source = {});
// "[W0022] " followed by the warning's text; an unknown code gives "[Wnnnn] Custom Warning".
QString GetWarningText(int32_t Code, int32_t Info1, int32_t Info2, const TAlarmTextsSource& Source = {});
// Text, one blank and the translated "( line %d )" with Line.
QString AppendLineInfo(const QString& Text, int32_t Line);
// A drive alarm (sub-code 0 .. 7 or 9) of the drive with that letter; another sub-code gives "CNC internal error !".
QString GetDriveAlarmText(const QString& Drive, int32_t SubCode, int32_t Info1, int32_t Info2);

// The axis naming of the machine: "X", "Y", "Z", "A", "B", "C", "U", "V", "W" for the ids 1 .. 9, otherwise the id
// in decimal.
QString GetAxisNameFromID(int32_t AxisID);
