/*
 * Registers the editor fonts with Qt, takes them out again, and paints the two cursors given to
 * the 3D view. A font with a file is loaded from its bytes and remembered by id; one without
 * becomes a family substitution remembered by name. Both kinds go into one static list, which
 * registration empties first, removal walks backwards and the name query reads. The cursors share
 * no state with the fonts.
 */
#include "vxEmbeddedFonts.h"

#include "vxAppUiLog.h"
#include "vxGLSceneFrameView.h"

#include <QCursor>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

// Each row sets either the file or the substitute and leaves the other null; registration branches
// on the file. A substitute must be the family of a row that has a file. It may come later in the
// table, as Hack does for Cascadia Mono, because a substitution only records names.
constexpr TEmbeddedFont kEmbeddedFonts[] = {
    {"CASCADIA", "Cascadia Mono", nullptr, "Hack"},
    {"CONSOLAS", "Consolas", nullptr, "Inconsolata"},
    {"INCONSOLATA", "Inconsolata", ":/vxfonts/Inconsolata.otf", nullptr},
    {"HACK_REGULAR", "Hack", ":/vxfonts/Hack-Regular.ttf", nullptr},
    {"KLARTEXT", "Klartext Mono", nullptr, "Hack"},
};

// One registered font: the application font's id (font files) or the mapped family name (mappings).
struct TRegisteredFont {
  QString Resource;
  // Stays -1 for a mapping, which is how removal tells the two kinds apart.
  int Id = -1;
  QString MappedFamily;
};

std::vector<TRegisteredFont>& Registered() {
  static std::vector<TRegisteredFont> registered;
  return registered;
}

// Size of the cursors and the opacity of their fill: the outline stays sharp, the scene shows through.
constexpr int kCursorSize = 32;
constexpr int kCursorFillAlpha = 150;

QPixmap CursorCanvas() {
  QPixmap pixmap(kCursorSize, kCursorSize);
  // A new pixmap has undefined contents, so it must be cleared before anything is painted on it.
  pixmap.fill(Qt::transparent);
  return pixmap;
}

void DrawCursorPath(QPixmap& Pixmap, const QPainterPath& Path) {
  QPainter painter(&Pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(QColor(255, 255, 255, kCursorFillAlpha));
  painter.setPen(QPen(Qt::black, 1.2));
  painter.drawPath(Path);
}

// Four arrows from the centre: the pan cursor.
QCursor PanCursor() {
  QPixmap pixmap = CursorCanvas();
  // Distances from the centre at 16: the tip reaches 1.5, which leaves room for the outline inside
  // the 32 pixel canvas.
  const double c = kCursorSize / 2.0, shaft = 2.5, head = 6.5, tip = 14.5, neck = 8.5;
  QPainterPath arm;
  arm.moveTo(c - shaft, c - shaft);
  arm.lineTo(c - shaft, c - neck);
  arm.lineTo(c - head, c - neck);
  arm.lineTo(c, c - tip);
  arm.lineTo(c + head, c - neck);
  arm.lineTo(c + shaft, c - neck);
  arm.lineTo(c + shaft, c - shaft);
  QPainterPath path;
  for (int quarter = 0; quarter < 4; ++quarter) {
    QTransform turn;
    // Qt applies these steps to a point in reverse: the centre moves to the origin, the arm turns,
    // and the centre moves back. Without the two shifts the arm would turn around the pixmap's
    // corner.
    turn.translate(c, c).rotate(90.0 * quarter).translate(-c, -c);
    path = path.united(turn.map(arm));
  }
  // The arms begin 2.5 from the centre, so this 5 by 5 square closes the gap between them. Uniting
  // the parts leaves one outline with no lines across the middle.
  QPainterPath centre;
  centre.addRect(QRectF(c - shaft, c - shaft, 2 * shaft, 2 * shaft));
  DrawCursorPath(pixmap, path.united(centre).simplified());
  return QCursor(pixmap, kCursorSize / 2, kCursorSize / 2);
}

// A circular arrow around the centre: the rotation cursor.
QCursor RotateCursor() {
  QPixmap pixmap = CursorCanvas();
  const QPointF c(kCursorSize / 2.0, kCursorSize / 2.0);
  const double outer = 12.0, inner = 7.0;
  QPainterPath ring;
  ring.arcMoveTo(QRectF(c.x() - outer, c.y() - outer, 2 * outer, 2 * outer), 90);
  // Qt measures angles counter-clockwise from three o'clock. The outer arc runs from the top by
  // the left to the right side, the inner one returns the opposite way, and the top right quarter
  // stays open.
  ring.arcTo(QRectF(c.x() - outer, c.y() - outer, 2 * outer, 2 * outer), 90, 270);
  ring.arcTo(QRectF(c.x() - inner, c.y() - inner, 2 * inner, 2 * inner), 0, -270);
  ring.closeSubpath();
  // The arrow head at the open end (the top), pointing right.
  QPainterPath head;
  head.moveTo(c.x() - 1, c.y() - outer - 4);
  head.lineTo(c.x() + 6, c.y() - (outer + inner) / 2);
  head.lineTo(c.x() - 1, c.y() - inner + 4);
  head.closeSubpath();
  DrawCursorPath(pixmap, ring.united(head).simplified());
  return QCursor(pixmap, kCursorSize / 2, kCursorSize / 2);
}

}  // namespace

std::span<const TEmbeddedFont> EmbeddedFonts() { return kEmbeddedFonts; }

void RegisterEmbeddedFonts(std::span<const TEmbeddedFont> Fonts) {
  UnregisterEmbeddedFonts();
  for (const TEmbeddedFont& font : Fonts) {
    TRegisteredFont registered;
    registered.Resource = QLatin1String(font.Resource);
    if (font.FontFile) {
      QFile file(QLatin1String(font.FontFile));
      if (!file.open(QIODevice::ReadOnly)) continue;
      registered.Id = QFontDatabase::addApplicationFontFromData(file.readAll());
      // Leaving before the entry is stored keeps a failed font out of the list, so removal never
      // sees an invalid id.
      if (registered.Id < 0) continue;
    } else {
      registered.MappedFamily = QLatin1String(font.Family);
      QFont::insertSubstitution(registered.MappedFamily, QLatin1String(font.Substitute));
    }
    Registered().push_back(std::move(registered));
  }
}

void RegisterEmbeddedFonts() { RegisterEmbeddedFonts(EmbeddedFonts()); }

void UnregisterEmbeddedFonts() {
  std::vector<TRegisteredFont>& registered = Registered();
  for (auto font = registered.rbegin(); font != registered.rend(); ++font) {
    if (font->Id >= 0 && !QFontDatabase::removeApplicationFont(font->Id))
      qCWarning(lcAppUi) << "embedded font not removed:" << font->Resource;
    // Qt drops all substitutes of the family here, including any added outside this list.
    if (!font->MappedFamily.isEmpty()) QFont::removeSubstitutions(font->MappedFamily);
  }
  // Emptied even when a removal failed, so that font is logged once and not tried again.
  registered.clear();
}

std::vector<QString> RegisteredEmbeddedFonts() {
  std::vector<QString> names;
  for (const TRegisteredFont& font : Registered()) names.push_back(font.Resource);
  return names;
}

void LoadCustomCursors() {
  TGLSceneFrameView::SetCustomCursor(glsc_Custom1, PanCursor());
  TGLSceneFrameView::SetCustomCursor(glsc_Custom2, RotateCursor());
}
