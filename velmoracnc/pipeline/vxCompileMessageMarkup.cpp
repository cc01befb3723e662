#include "vxCompileMessageMarkup.h"

#include <QRegularExpression>

#include "vxVelmoraCNCCompilerErrors.h"

namespace {

// A message split into its text and the emphasis the pipeline appended.
struct TEmphasised {
  QString Text;
  QString Emphasis;
  bool HasEmphasis = false;
};

// Only the two forms the pipeline makes are recognised, so that a message's own text cannot pass itself off as one:
// the exception's text after the short form of "error in compiling process" (anything, shown escaped), and the ten
// numbers of the interpolator's error information at the end of any message.
TEmphasised Split(const QString& Message) {
  if (!Message.endsWith(CompileEmphasisClose)) return {Message, {}, false};
  const QString body = Message.chopped(CompileEmphasisClose.size());

  const QString exceptionPrefix = GetCompilerErrorText(0, cec_CompilingExceptionWithText) + CompileEmphasisOpen;
  if (body.startsWith(exceptionPrefix)) {
    return {exceptionPrefix.chopped(CompileEmphasisOpen.size()), body.mid(exceptionPrefix.size()), true};
  }

  static const QRegularExpression values(QStringLiteral(": -?\\d+(?:, -?\\d+){9}$"));
  const qsizetype open = body.lastIndexOf(CompileEmphasisOpen);
  if (open >= 0) {
    const QString emphasis = body.mid(open + CompileEmphasisOpen.size());
    if (values.match(emphasis).capturedStart() == 0) return {body.left(open), emphasis, true};
  }
  return {Message, {}, false};
}

}  // namespace

QString CompileEmphasis(const QString& Text) { return CompileEmphasisOpen + Text + CompileEmphasisClose; }

QString CompileMessageHtml(const QString& Message) {
  const TEmphasised parts = Split(Message);
  if (!parts.HasEmphasis) return Message.toHtmlEscaped();
  return parts.Text.toHtmlEscaped() + CompileEmphasis(parts.Emphasis.toHtmlEscaped());
}

QString CompileMessagePlainText(const QString& Message) {
  const TEmphasised parts = Split(Message);
  return parts.HasEmphasis ? parts.Text + parts.Emphasis : Message;
}
