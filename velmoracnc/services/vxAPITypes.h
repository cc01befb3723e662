// Types of the remote API shared with its neighbours: the time stamp of its replies (kept in the foundation, where
// the alarm and work-order records that hold it can reach it) and the reply forms every request answers.
#pragma once

#include "vxAPIDateTime.h"

#include <QString>

// The whole answer line of a request that was not served (group off, unknown name, no JSON object, a required
// argument absent), of one refused or failed, and of one done.
inline const QString APIReplyNull = QStringLiteral("{\"res\":null}");
inline const QString APIReplyFalse = QStringLiteral("{\"res\":false}");
inline const QString APIReplyTrue = QStringLiteral("{\"res\":true}");
