/*
 * Paints the pictures of the dialogs in code and turns their marked-up texts into Qt rich text.
 * The picture functions start from a transparent pixmap and draw on it according to an index, so
 * an index outside the range yields an empty picture instead of an error. Blinking is done by
 * converting the same text twice, once visible and once transparent. RTF is read in a single pass
 * that collects characters into runs of equal formatting and writes each run as escaped HTML. The
 * delegate lets the style draw the cell without its text and then lays the HTML over it.
 */
#include "vxBoardLinkUiUtils.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QTextDocument>
#include <QtMath>

#include <vector>

#include "vxSysUtils.h"

namespace {

QPixmap Canvas(int Size) {
  QPixmap pm(Size, Size);
  // A new QPixmap has undefined content, so it must be filled before anything is painted over it.
  pm.fill(Qt::transparent);
  return pm;
}

// Besides drawing the disc, this leaves the painter with a white, round-capped pen and no brush,
// which the strokes drawn by the caller depend on. At size 130 the pen is 10.4 pixels wide.
void Badge(QPainter& P, int Size, const QColor& Color) {
  P.setPen(Qt::NoPen);
  P.setBrush(Color);
  P.drawEllipse(QRectF(Size * 0.12, Size * 0.12, Size * 0.76, Size * 0.76));
  QPen pen(Qt::white, Size * 0.08, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  P.setPen(pen);
  P.setBrush(Qt::NoBrush);
}

}  // namespace

QPixmap ConnectPicture(int Index) {
  const int size = 130;
  QPixmap pm = Canvas(size);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  const QPointF c(size / 2.0, size / 2.0);
  if (Index >= 0 && Index < 12) {
    // Twelve dots on a circle; the dot of the frame is the brightest, the ones behind it fade out.
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 12; ++i) {
      // Counts how many frames ago the dot was the leading one. Adding 12 keeps the remainder from
      // going negative: Index 2 and dot 11 give 3.
      const int age = (Index - i + 12) % 12;
      QColor color(44, 123, 229);
      // Each step of age takes off 0.09 of the opacity, and the floor of 0.12 applies from age 10
      // on, where the formula would give 0.10.
      color.setAlphaF(std::max(0.12, 1.0 - age * 0.09));
      p.setBrush(color);
      // Dots are 30 degrees apart. Subtracting 90 puts dot 0 at twelve o'clock, and because y
      // grows downwards, rising angles run clockwise.
      const double a = (i * 30.0 - 90.0) * M_PI / 180.0;
      const QPointF dot(c.x() + 44 * std::cos(a), c.y() + 44 * std::sin(a));
      const double r = age == 0 ? 9.0 : 7.0;
      p.drawEllipse(dot, r, r);
    }
    return pm;
  }
  switch (Index) {
    case 12: {  // connected
      Badge(p, size, QColor(46, 160, 67));
      QPainterPath check;
      check.moveTo(size * 0.32, size * 0.52);
      check.lineTo(size * 0.45, size * 0.65);
      check.lineTo(size * 0.69, size * 0.38);
      p.drawPath(check);
      break;
    }
    case 13: {  // error
      Badge(p, size, QColor(207, 34, 46));
      p.drawLine(QPointF(size * 0.36, size * 0.36), QPointF(size * 0.64, size * 0.64));
      p.drawLine(QPointF(size * 0.64, size * 0.36), QPointF(size * 0.36, size * 0.64));
      break;
    }
    case 14: {  // aborted
      Badge(p, size, QColor(230, 126, 34));
      p.drawLine(QPointF(size * 0.34, size * 0.5), QPointF(size * 0.66, size * 0.5));
      break;
    }
    default: break;
  }
  return pm;
}

QPixmap DownloadFrame(int Index) {
  const int size = 68;
  QPixmap pm = Canvas(size);
  if (Index < 0 || Index >= kDownloadFrameCount) return pm;
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF ring(8, 8, size - 16, size - 16);
  p.setPen(QPen(QColor(220, 220, 220), 6));
  p.drawEllipse(ring);
  p.setPen(QPen(QColor(44, 123, 229), 6, Qt::SolidLine, Qt::RoundCap));
  // Qt angles: 1/16 degree, counter-clockwise from three o'clock; the arc turns clockwise.
  const int start = static_cast<int>((90.0 - Index * 22.5) * 16);
  // The negative span makes the quarter arc run clockwise. Frames advance by 22.5 degrees, so 16
  // of them make a full turn and frame 15 leads smoothly back to frame 0; frame 4 starts at angle
  // 0, three o'clock.
  p.drawArc(ring, start, -90 * 16);
  return pm;
}

bool HasBlink(const QString& Html) { return Html.contains(QLatin1String("<BLINK>"), Qt::CaseInsensitive); }

// Hidden parts stay in the text in a transparent colour instead of being removed, so the layout
// does not jump with each blink. Tags are matched in any case but not nested: an opening tag
// inside a blinking part is copied through as it stands.
QString BlinkHtmlToRichText(const QString& Html, bool Visible) {
  QString out;
  int pos = 0;
  for (;;) {
    const int open = Html.indexOf(QLatin1String("<BLINK>"), pos, Qt::CaseInsensitive);
    if (open < 0) {
      out += Html.mid(pos);
      break;
    }
    out += Html.mid(pos, open - pos);
    // Skips the 7 characters of the opening tag; the 8 added to close below are the length of the
    // closing one.
    const int from = open + 7;
    int close = Html.indexOf(QLatin1String("</BLINK>"), from, Qt::CaseInsensitive);
    // A length of -1 makes mid() take everything to the end, which is how an unclosed part blinks
    // up to the end of the text.
    const QString part = Html.mid(from, close < 0 ? -1 : close - from);
    out += Visible ? part : QStringLiteral("<span style=\"color:transparent\">") + part + QStringLiteral("</span>");
    if (close < 0) break;
    pos = close + 8;
  }
  return out;
}

// ---------------------------------------------------------------------------------------------
// Rich text

namespace {

// The state that belongs to an RTF group: an opening brace saves a copy and the closing brace
// brings it back, so formatting or skipping set inside a group ends with it.
struct TRtfState {
  bool Bold = false;
  bool Italic = false;
  bool Underline = false;
  bool Skip = false;
  int UnicodeSkip = 1;
};

// Read walks the input and hands control words to Control; both pass text to Emit, which gathers
// it until the formatting changes and Flush writes the run out. The output and the current run are
// never reset, so an object serves for one Read. Only a reference to the input is held, so the
// string must outlive the reader.
class TRtfReader {
 public:
  explicit TRtfReader(const QString& Rtf) : FRtf(Rtf) {}

  QString Read() {
    std::vector<TRtfState> stack;
    TRtfState st;
    int pendingSkip = 0;  // fallback characters still to drop after \u
    const int n = FRtf.size();
    int i = 0;
    while (i < n) {
      const QChar ch = FRtf[i];
      if (ch == u'{') {
        stack.push_back(st);
        ++i;
        continue;
      }
      if (ch == u'}') {
        // A surplus closing brace is ignored and leaves the current formatting as it is.
        if (!stack.empty()) {
          st = stack.back();
          stack.pop_back();
        }
        ++i;
        continue;
      }
      // Raw line breaks only lay out the RTF source; visible breaks come from control words such
      // as \par.
      if (ch == u'\r' || ch == u'\n') {
        ++i;
        continue;
      }
      if (ch != u'\\') {
        if (pendingSkip > 0) {
          --pendingSkip;
        } else if (!st.Skip) {
          Emit(st, QString(ch));
        }
        ++i;
        continue;
      }
      // A control sequence.
      ++i;
      if (i >= n) break;
      const QChar c = FRtf[i];
      if (c == u'\'') {
        const QString hex = FRtf.mid(i + 1, 2);
        // Steps over the apostrophe and two hex digits, even if they are not valid hex. For \'e4
        // the code is 228, which Windows-1252 maps to ä. At a truncated end i may pass n, which
        // simply ends the loop.
        i += 3;
        bool ok = false;
        const int code = hex.toInt(&ok, 16);
        if (pendingSkip > 0) {
          --pendingSkip;
        } else if (ok && !st.Skip) {
          Emit(st, Windows1252ToString(QByteArray(1, static_cast<char>(code))));
        }
        continue;
      }
      if (!c.isLetter()) {
        ++i;
        // \* marks a destination that a reader may ignore if it does not know it, so the rest of
        // the group is dropped until its closing brace restores the state.
        if (c == u'*') {
          st.Skip = true;
        } else if (!st.Skip && (c == u'\\' || c == u'{' || c == u'}')) {
          Emit(st, QString(c));
        } else if (!st.Skip && c == u'~') {
          Emit(st, QString(QChar(0xA0)));
        }
        continue;
      }
      QString word;
      while (i < n && FRtf[i].isLetter() && word.size() < 32) word += FRtf[i++];
      bool hasParam = false;
      int param = 0;
      {
        int j = i;
        bool negative = false;
        if (j < n && FRtf[j] == u'-') {
          negative = true;
          ++j;
        }
        int digits = 0;
        int64_t v = 0;
        // Stopping at ten digits keeps v well inside 64 bits however long the digit string is.
        while (j < n && FRtf[j].isDigit() && digits < 10) {
          v = v * 10 + FRtf[j].digitValue();
          ++j;
          ++digits;
        }
        if (digits > 0) {
          hasParam = true;
          param = static_cast<int>(negative ? -v : v);
          i = j;
        }
      }
      // One space after a control word is its delimiter and not text; a second space would be
      // emitted.
      if (i < n && FRtf[i] == u' ') ++i;
      Control(st, word, hasParam, param, pendingSkip);
    }
    // The last run has no following change of formatting to push it out.
    Flush();
    return FOut;
  }

 private:
  void Control(TRtfState& St, const QString& Word, bool HasParam, int Param, int& PendingSkip) {
    static const QStringList destinations{
        "fonttbl",   "colortbl",  "stylesheet",        "info",      "pict",    "header",   "footer",    "object",
        "themedata", "listtable", "listoverridetable", "generator", "rsidtbl", "xmlnstbl", "datastore", "latentstyles"};
    if (destinations.contains(Word)) {
      // St is the state of the current group, so the skip covers its remaining content and any
      // groups nested in it, which copy the flag.
      St.Skip = true;
      return;
    }
    if (St.Skip) return;
    if (Word == u"par" || Word == u"line" || Word == u"sect" || Word == u"page") {
      Emit(St, QStringLiteral("\n"));
    } else if (Word == u"tab") {
      Emit(St, QStringLiteral("\t"));
    } else if (Word == u"b") {
      // A bare \b or a nonzero parameter switches bold on, and \b0 switches it off; italic and
      // underline work the same way.
      St.Bold = !HasParam || Param != 0;
    } else if (Word == u"i") {
      St.Italic = !HasParam || Param != 0;
    } else if (Word == u"ul") {
      St.Underline = !HasParam || Param != 0;
    } else if (Word == u"ulnone") {
      St.Underline = false;
    } else if (Word == u"plain") {
      St.Bold = St.Italic = St.Underline = false;
    } else if (Word == u"uc" && HasParam) {
      St.UnicodeSkip = std::max(0, Param);
    } else if (Word == u"u" && HasParam) {
      // RTF writes the code as a signed 16-bit number, so values above 32767 arrive negative:
      // -4064 becomes 61472.
      const int code = Param < 0 ? Param + 65536 : Param;
      Emit(St, QString(QChar(static_cast<char16_t>(code))));
      PendingSkip = St.UnicodeSkip;
    }
  }

  void Emit(const TRtfState& St, const QString& Text) {
    // Only the three visible attributes start a new run. Skip is not looked at here, so callers
    // must check it before they emit.
    if (!FHasRun || St.Bold != FRun.Bold || St.Italic != FRun.Italic || St.Underline != FRun.Underline) {
      Flush();
      FRun = St;
      FHasRun = true;
    }
    FText += Text;
  }

  void Flush() {
    if (FText.isEmpty()) return;
    // Escaping has to come before the replacements, otherwise the inserted tags and entities would
    // be escaped too and appear as text.
    QString html = FText.toHtmlEscaped();
    html.replace(QLatin1Char('\n'), QLatin1String("<br>"));
    html.replace(QLatin1Char('\t'), QLatin1String("&nbsp;&nbsp;&nbsp;&nbsp;"));
    if (FRun.Bold) html = "<b>" + html + "</b>";
    if (FRun.Italic) html = "<i>" + html + "</i>";
    if (FRun.Underline) html = "<u>" + html + "</u>";
    FOut += html;
    FText.clear();
  }

  const QString& FRtf;
  QString FOut;
  QString FText;
  TRtfState FRun;
  bool FHasRun = false;
};

}  // namespace

QString RtfToRichText(const QString& Rtf) {
  // Input without the RTF signature is taken as plain text: it is escaped and only its line breaks
  // become markup.
  if (!Rtf.trimmed().startsWith(QLatin1String("{\\rtf"))) return Rtf.toHtmlEscaped().replace('\n', "<br>");
  return TRtfReader(Rtf).Read();
}

// ---------------------------------------------------------------------------------------------
// HTML cells

void THtmlItemDelegate::paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const {
  QStyleOptionViewItem opt = Option;
  initStyleOption(&opt, Index);
  QString html = opt.text;
  // A closing empty paragraph would only push the text up.
  if (html.endsWith(QLatin1String("<P>"), Qt::CaseInsensitive)) html.chop(3);
  // The HTML has been copied already; clearing the text makes the style draw just the background,
  // selection and other decoration, without the raw markup.
  opt.text.clear();
  QStyle* style = opt.widget ? opt.widget->style() : QApplication::style();
  style->drawControl(QStyle::CE_ItemViewItem, &opt, Painter, opt.widget);
  QTextDocument doc;
  doc.setDocumentMargin(2);
  doc.setDefaultFont(opt.font);
  doc.setHtml(html);
  const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, opt.widget);
  Painter->save();
  // Centres the document vertically. The lower limit of 0 keeps the first line in view when the
  // text is taller than the cell.
  Painter->translate(textRect.left(), textRect.top() + std::max(0.0, (textRect.height() - doc.size().height()) / 2));
  Painter->setClipRect(QRect(0, 0, textRect.width(), textRect.height()));
  doc.drawContents(Painter);
  Painter->restore();
}

// Uses the same margin and default font as paint, so the measurement matches the way the text is
// drawn. No text width is set, so long lines count in full instead of wrapping.
QSize THtmlItemDelegate::sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const {
  QStyleOptionViewItem opt = Option;
  initStyleOption(&opt, Index);
  QTextDocument doc;
  doc.setDocumentMargin(2);
  doc.setDefaultFont(opt.font);
  doc.setHtml(opt.text);
  return QSize(static_cast<int>(doc.idealWidth()), static_cast<int>(doc.size().height()));
}
