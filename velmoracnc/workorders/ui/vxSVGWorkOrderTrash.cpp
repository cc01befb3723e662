/*
 * Renders an SVG picture held in the source text into a 20 by 20 pixel icon, so no image file has
 * to be found at run time.
 */
#include "vxSVGWorkOrderTrash.h"

#include <QByteArray>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

namespace {

const char* const kTrashSvg =
    "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 32 32'>"
    "<path d='M12 5h8v3h-8z' fill='none' stroke='#495057' stroke-width='2'/>"
    "<path d='M6 8h20' stroke='#495057' stroke-width='2.5' stroke-linecap='round'/>"
    "<path d='M9 11h14l-1.5 17h-11z' fill='#adb5bd' stroke='#495057' stroke-width='2' stroke-linejoin='round'/>"
    "<path d='M13 14v11M16 14v11M19 14v11' stroke='#495057' stroke-width='1.5'/></svg>";

}  // namespace

QIcon WorkOrderTrashIcon() {
  QSvgRenderer renderer{QByteArray(kTrashSvg)};
  QPixmap picture(20, 20);
  // A new pixmap starts with undefined pixels, and the strokes leave much of the square uncovered.
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  renderer.render(&painter);
  return QIcon(picture);
}
