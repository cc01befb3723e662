/*
 * Creates the editor only under a QApplication, since Qt widgets cannot exist without one.
 */
#include "vxServiceGCodeEditor.h"

#include "vxGCodeEditor.h"

#include <QApplication>
#include <QCoreApplication>

std::unique_ptr<IGCodeEditor> CreateServiceGCodeEditor() {
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) return nullptr;
  return std::make_unique<TGCodeEditor>();
}
