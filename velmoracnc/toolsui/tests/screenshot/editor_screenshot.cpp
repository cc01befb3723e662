// Shows the G-code editor with a program, both line marks and the completion popup open, and saves a picture of the
// screen: the look of the control checked by eye on a real display server.
// Usage: toolsui_editor_screenshot <program.ngc> <picture.png>
#include "Screenshot.h"
#include "vxGCodeCompletionPopup.h"
#include "vxGCodeEditor.h"
#include "vxProgramSettings.h"

#include <QApplication>
#include <QFile>
#include <QScreen>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <program.ngc> <picture.png>\n", argv[0]);
    return 2;
  }
  QFile program(QString::fromLocal8Bit(argv[1]));
  if (!program.open(QIODevice::ReadOnly)) {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return 1;
  }

  TGCodeEditor editor;
  editor.setWindowTitle(QStringLiteral("G-code editor"));
  TProgramSettings settings;
  settings.BlockDelete = true;
  ApplyGCodeEditorSettings(editor, settings);
  // The program, then a few lines with the kinds of words it lacks; the last one is being typed.
  editor.SetText(QString::fromUtf8(program.readAll()) +
                 QStringLiteral("/G0 X#<_x> (block delete)\n"
                                "#<depth> = [abs[#5003] - 2] ; keywords and variables\n"
                                "if [#<depth> lt 5] then 1\n"
                                "G0 X#<cnc.x.max_lim> Y0 Z10 M"));
  editor.SetActGCodeLine(10);
  editor.SetGCodeLinePoints({5, 17});
  editor.resize(1000, 740);
  editor.move(40, 40);
  editor.show();
  editor.activateWindow();
  editor.setFocus();

  const QString picture = QString::fromLocal8Bit(argv[2]);
  QTimer::singleShot(500, [&] {
    editor.SendScintilla(QsciScintillaBase::SCI_DOCUMENTEND);  // after the M being typed
    if (!editor.ShowCompletion()) std::fprintf(stderr, "the completion popup did not open\n");
    SaveScreenPictureAndExit(500, picture);
  });
  return app.exec();
}
