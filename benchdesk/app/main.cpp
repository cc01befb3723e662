// benchdesk: the desktop client of velmoracnc's remote API.
#include "vxDesktopView.h"

#include <QApplication>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("benchdesk"));
  TDesktopView view;
  view.show();
  return QApplication::exec();
}
