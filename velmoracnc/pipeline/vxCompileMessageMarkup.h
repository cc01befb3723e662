// The red bold emphasis that the pipeline's own compile messages carry (an exception's text after "error in
// compiling process", the interpolator's ten values after "tool path generation"), and how a window shows a compile
// message: the emphasis the pipeline made stays mark-up, every other character (the G-code, file names, an
// exception's or the program's own message text) is shown as text, never read as mark-up.
#pragma once

#include <QString>

inline constexpr QLatin1StringView CompileEmphasisOpen{"<FONT color=\"#FF0000\"><B>"};
inline constexpr QLatin1StringView CompileEmphasisClose{"</B></FONT>"};

// Text wrapped in the emphasis, as the pipeline appends it to a message.
QString CompileEmphasis(const QString& Text);

// The message as rich text: HTML-escaped, with the pipeline's own trailing emphasis kept.
QString CompileMessageHtml(const QString& Message);

// The message as plain text: the pipeline's own trailing emphasis tags dropped, the rest unchanged.
QString CompileMessagePlainText(const QString& Message);
