// Shows the editor's tool dialogs over an editor with a program, each saved as a picture of the screen: the exchange
// of axes half way through its run, then go to line. Usage: toolsui_editor_tools_screenshot <folder>
#include "Screenshot.h"
#include "vxEditorShortcutsListView.h"
#include "vxExchangeAxesView.h"
#include "vxGCodeEditor.h"
#include "vxGotoLineNumberView.h"
#include "vxProgramSettings.h"
#include "vxTextSearchDialogs.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>

// Runs as a chain in which each step starts the next: timers leave a dialog time to be painted
// before its picture is taken, and the end of the axes exchange opens the go to line dialog. A
// failed picture sets the shared code to 1 but does not stop the chain, so the remaining pictures
// are still tried.
int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  const QString folder = QString::fromLocal8Bit(argv[1]);
  TGCodeEditor editor;
  editor.setWindowTitle(QStringLiteral("G-code editor"));
  ApplyGCodeEditorSettings(editor, TProgramSettings());
  QString text = QStringLiteral("(pocket)\nG21 G90\n");
  // Every line carries both axes, for example G01 X3 Y6 for i = 3, and the large number of lines
  // gives the conversion enough work to be caught running.
  for (int i = 0; i < 20000; ++i) text += QStringLiteral("G01 X%1 Y%2 (MOVE XY)\n").arg(i).arg(i * 2);
  editor.SetText(text);
  editor.resize(900, 600);
  editor.move(20, 20);
  editor.show();

  int code = 0;
  TExhangeAxesView exchange(editor, &editor);
  QTimer::singleShot(500, [&]() {
    exchange.show();
    QTimer::singleShot(300, [&]() {
      exchange.StartConversion();
      // Started after StartConversion, so the picture is taken while the dialog is still at work.
      QTimer::singleShot(250, [&]() {
        if (!SaveScreenPicture(folder + QStringLiteral("/exchange_axes.png"))) code = 1;
      });
    });
  });
  // Nothing here closes the exchange dialog; the rest of the chain waits for its finished signal.
  QObject::connect(&exchange, &QDialog::finished, [&]() {
    auto* go = new TGotoLineNumberView(&editor);
    go->SetLine(editor.GetCaretY());
    go->SetChar(editor.GetCaretX());
    go->show();
    // go is captured by value because the local pointer is gone when the timer fires; code and
    // folder live in main until exec returns.
    QTimer::singleShot(400, [&, go]() {
      if (!SaveScreenPicture(folder + QStringLiteral("/goto_line.png"))) code = 1;
      go->close();
      // The replace dialog with histories, then the shortcuts list.
      auto* replace = new TTextReplaceDialog(&editor);
      replace->SetSearchTextHistory(QStringLiteral("X\r\nG01\r\nMOVE"));
      replace->SetReplaceTextHistory(QStringLiteral("Y"));
      replace->SetSearchText(QStringLiteral("G01"));
      replace->SetReplaceText(QStringLiteral("G1"));
      replace->SetSearchRegularExpression(true);
      replace->show();
      QTimer::singleShot(400, [&, replace]() {
        if (!SaveScreenPicture(folder + QStringLiteral("/replace_text.png"))) code = 1;
        replace->close();
        auto* shortcuts = new TEditorShortcutsListView(&editor);
        shortcuts->show();
        QTimer::singleShot(400, [&]() {
          if (!SaveScreenPicture(folder + QStringLiteral("/shortcuts_list.png"))) code = 1;
          QApplication::exit(code);
        });
      });
    });
  });
  return app.exec();
}
