// Reading the reply line of a query into its record. Reading is strict and all-or-nothing: every listed key must be
// present below "res" and convert to its field's type, or the record stays in its initial state (HasData false).
#pragma once

#include "vxAPIClientRecords.h"

#include <QByteArray>

// Each fills Record from Reply and answers whether it did; on false Record is left initial.
bool ReadAPIReply(const QByteArray& Reply, TAPIAxesInfo& Record);
bool ReadAPIReply(const QByteArray& Reply, TAPICNCInfo& Record);
bool ReadAPIReply(const QByteArray& Reply, TAPICompileInfo& Record);
bool ReadAPIReply(const QByteArray& Reply, TAPIDigitalInputs& Record);
bool ReadAPIReply(const QByteArray& Reply, TAPIAnalogInputs& Record);
bool ReadAPIReply(const QByteArray& Reply, TAPIEnabledCommands& Record);
bool ReadAPIReply(const QByteArray& Reply, TAPIMachiningInfo& Record);
bool ReadAPIReply(const QByteArray& Reply, TAPISystemInfo& Record);

// The reply rule of commands and setters: true only when the reply is a JSON object whose "res" reads "true" in any
// case (the literal true, or a text). Null, false, numbers, other texts and anything unparsable are false.
bool IsAPIResultTrue(const QByteArray& Reply);
