/*
 * Reads code templates from a dictionary text and turns a chosen one into the text to insert.
 * Loading from a file splits it into lines and hands them to the line parser, which fills the list
 * that lookups search. Expansion works on a copy, so a stored template keeps its caret mark and
 * can be used again.
 */
#include "vxGCodeTemplates.h"

#include "vxRegularFile.h"

#include <QRegularExpression>

Q_LOGGING_CATEGORY(lcGCodeEditor, "vx.toolsui.editor")

namespace {

bool IsTemplateName(const QString& Name) {
  static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_]+$"));
  return pattern.match(Name).hasMatch();
}

}  // namespace

bool TGCodeTemplates::LoadFromFile(const QString& FileName) {
  // Cleared before the read, so a failed load leaves no templates of an earlier file behind.
  FItems.clear();
  QString error;
  TRegularFileRefusal refusal = rfr_None;
  const std::optional<QByteArray> data = ReadRegularFile(FileName, &error, kMachineFileMaxSize, &refusal);
  if (!data) {
    if (refusal == rfr_Missing)
      qCInfo(lcGCodeEditor) << "templates: cannot read" << FileName << error;
    else
      qCWarning(lcGCodeEditor).noquote() << "templates: file" << FileName << "not read:" << error;
    return false;
  }
  const QString text = QString::fromUtf8(*data);
  // "\r\n" comes first in the pattern so that it counts as one line end, not as two with an empty
  // line between.
  static const QRegularExpression lineEnd(QStringLiteral("\r\n|\r|\n"));
  LoadFromLines(text.split(lineEnd));
  return true;
}

void TGCodeTemplates::LoadFromLines(const QStringList& Lines) {
  FItems.clear();
  TGCodeTemplate current;
  QStringList body;
  bool open = false;      // a template is being read (and will be kept)
  bool skipping = false;  // the lines belong to a skipped template
  // A template enters the list only here, so a header must close the previous one before its own
  // name is checked for repeats.
  auto close = [&] {
    if (open) {
      while (!body.isEmpty() && body.last().trimmed().isEmpty()) body.removeLast();
      current.Text = body.join(QLatin1Char('\n'));
      FItems.push_back(current);
    }
    open = false;
    body.clear();
  };
  int lineNo = 0;
  for (const QString& line : Lines) {
    ++lineNo;
    // Only a "//" in the first column counts; an indented one stays in the template's text.
    if (line.startsWith(QLatin1String("//"))) continue;
    if (line.startsWith(QLatin1Char('['))) {
      close();
      const qsizetype endBracket = line.indexOf(QLatin1Char(']'));
      // For "[g81|drill]" the bracket is at 10, the head is "g81|drill" and the bar at 3 splits
      // it.
      const QString head = endBracket > 0 ? line.mid(1, endBracket - 1) : QString();
      const qsizetype bar = head.indexOf(QLatin1Char('|'));
      current = {};
      current.Name = (bar >= 0 ? head.left(bar) : head).trimmed();
      current.Comment = bar >= 0 ? head.mid(bar + 1).trimmed() : QString();
      // Assumed until the name passes, so the lines under a rejected header are dropped without a
      // warning each.
      skipping = true;
      if (endBracket < 0 || !IsTemplateName(current.Name)) {
        qCWarning(lcGCodeEditor) << "templates: line" << lineNo << "has no valid template name, template skipped";
      } else if (Find(current.Name)) {
        qCWarning(lcGCodeEditor) << "templates: line" << lineNo << "repeats the name" << current.Name
                                 << ", template skipped";
      } else {
        open = true;
        skipping = false;
      }
      continue;
    }
    if (open) {
      body << line;
    } else if (!skipping && !line.trimmed().isEmpty()) {
      qCWarning(lcGCodeEditor) << "templates: line" << lineNo << "stands before the first template, ignored";
    }
  }
  close();
}

const TGCodeTemplate* TGCodeTemplates::Find(const QString& Name) const {
  // The returned pointer points into the list and is invalid after the next load.
  for (const TGCodeTemplate& t : FItems)
    if (t.Name.compare(Name, Qt::CaseInsensitive) == 0) return &t;
  return nullptr;
}

TGCodeTemplateExpansion TGCodeTemplates::Expand(const TGCodeTemplate& Template, const QString& Indent) {
  TGCodeTemplateExpansion result;
  QString text = Template.Text;
  // Indenting comes before the search for the bar, so the offset includes it: "G0\n|X" with two
  // spaces gives offset 5.
  text.replace(QLatin1Char('\n'), QLatin1Char('\n') + Indent);
  const qsizetype bar = text.indexOf(QLatin1Char('|'));
  if (bar >= 0) {
    text.remove(bar, 1);
    result.CaretOffset = bar;
  } else {
    result.CaretOffset = text.size();
  }
  result.Text = text;
  return result;
}
