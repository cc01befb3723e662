// The texts of a running program's requests to the operator: the tool tags inside a user message and the file of a
// user media item.
//
// A user message may name tools of the library by tags: "<@TI=5>" becomes tool 5's summary lines joined by "<BR>",
// "<@TD=5>" its description. A user media item names a file of the machine's media folder; the program comes from
// outside (and in the API-server mode the file is sent to remote clients), so a name that leads out of that folder
// (a "..", an absolute name, a symbolic link pointing elsewhere) counts as a missing file.
#pragma once

#include <QString>

#include <cstdint>

class TNGCTools;

// Shown for a tool id that the library does not hold (never translated: it goes into the program's own text).
inline constexpr const char* ToolNotFoundText = "Tool Not Found in Library !";

// Text with every "<@...>" tag replaced by ExpandToolTag of its upper-cased content. A "<" not followed by "@" is
// copied; a "<@" without a later ">" leaves the rest of the text as it is. Tools may be nullptr (no library): every
// tool tag then reads ToolNotFoundText.
QString ExpandToolTags(const QString& Text, const TNGCTools* Tools);
// The same for a window's rich-text label: the text around the tags and the tools' texts HTML-escaped.
QString ExpandToolTagsAsHtml(const QString& Text, const TNGCTools* Tools);
// "TI=<id>" gives ToolInfoText, "TD=<id>" ToolDescriptionText (key and value trimmed); anything else gives Tag.
QString ExpandToolTag(const QString& Tag, const TNGCTools* Tools);
// The tool's summary lines joined by "<BR>", or ToolNotFoundText.
QString ToolInfoText(int32_t ToolId, const TNGCTools* Tools);
// The tool's description, or ToolNotFoundText.
QString ToolDescriptionText(int32_t ToolId, const TNGCTools* Tools);

// The file Name of the media folder (MediaFolder ends with a path delimiter), as a canonical path; empty when Name is
// empty or absolute, when the file does not exist, or when it resolves (links followed) to a place outside the
// folder.
QString MachineMediaFileName(const QString& MediaFolder, const QString& Name);
