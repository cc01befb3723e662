#include "vxUserRequestTexts.h"

#include <QDir>
#include <QFileInfo>

#include "vxNGCTools.h"

namespace {

const QLatin1String ToolTagOpen("<@");
constexpr QChar ToolTagClose = QLatin1Char('>');
const QLatin1String ToolLineSeparator("<BR>");

// The library index of a tool id, or -1.
int32_t ToolIndex(int32_t ToolId, const TNGCTools* Tools) { return Tools ? Tools->GetToolIndex(ToolId) : -1; }

}  // namespace

QString ToolInfoText(int32_t ToolId, const TNGCTools* Tools) {
  const int32_t index = ToolIndex(ToolId, Tools);
  return index < 0 ? QLatin1String(ToolNotFoundText) : Tools->GetToolInfoAsText(index, ToolLineSeparator);
}

QString ToolDescriptionText(int32_t ToolId, const TNGCTools* Tools) {
  const int32_t index = ToolIndex(ToolId, Tools);
  return index < 0 ? QLatin1String(ToolNotFoundText) : Tools->GetDescription(index);
}

QString ExpandToolTag(const QString& Tag, const TNGCTools* Tools) {
  const qsizetype equals = Tag.indexOf(QLatin1Char('='));
  if (equals < 0) return Tag;
  const QString key = Tag.left(equals).trimmed();
  const QString value = Tag.mid(equals + 1).trimmed();
  if (value.isEmpty()) return Tag;
  bool isNumber = false;
  const int32_t id = value.toInt(&isNumber);
  if (!isNumber) return Tag;
  if (key == QLatin1String("TI")) return ToolInfoText(id, Tools);
  if (key == QLatin1String("TD")) return ToolDescriptionText(id, Tools);
  return Tag;
}

namespace {

QString ExpandTags(const QString& Text, const TNGCTools* Tools, bool Html) {
  // As HTML, the program's own text is escaped (it must not bring markup or links into a window); the tools' texts
  // too, keeping the line breaks the tool summary is joined with.
  auto literal = [Html](const QString& Part) { return Html ? Part.toHtmlEscaped() : Part; };
  QString result;
  result.reserve(Text.size());
  qsizetype i = 0;
  while (i < Text.size()) {
    const qsizetype open = Text.indexOf(ToolTagOpen, i);
    if (open < 0) {
      result += literal(Text.mid(i));
      break;
    }
    result += literal(Text.mid(i, open - i));
    const qsizetype close = Text.indexOf(ToolTagClose, open + ToolTagOpen.size());
    if (close < 0) {
      // An open tag without its end: the rest stays as written.
      result += literal(Text.mid(open));
      break;
    }
    const qsizetype start = open + ToolTagOpen.size();
    const QString expanded = ExpandToolTag(Text.mid(start, close - start).toUpper(), Tools);
    result += Html ? expanded.toHtmlEscaped().replace(QLatin1String("&lt;BR&gt;"), QLatin1String("<BR>")) : expanded;
    i = close + 1;
  }
  return result;
}

}  // namespace

QString ExpandToolTags(const QString& Text, const TNGCTools* Tools) { return ExpandTags(Text, Tools, false); }

QString ExpandToolTagsAsHtml(const QString& Text, const TNGCTools* Tools) { return ExpandTags(Text, Tools, true); }

QString MachineMediaFileName(const QString& MediaFolder, const QString& Name) {
  if (Name.isEmpty() || MediaFolder.isEmpty() || QDir::isAbsolutePath(Name)) return QString();
  const QString folder = QFileInfo(MediaFolder).canonicalFilePath();
  const QString file = QFileInfo(MediaFolder + Name).canonicalFilePath();
  if (folder.isEmpty() || file.isEmpty()) return QString();
  // Whole path components: "media2/x" does not lie inside "media".
  const QString inside = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
  return file.startsWith(inside) ? file : QString();
}
