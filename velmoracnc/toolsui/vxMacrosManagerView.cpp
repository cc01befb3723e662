/*
 * A dialog lists the plain macros of the machine's folder, previews the selected one and enciphers
 * it on request. UpdateSelectedFile keeps the button, the file label, the editor and FFileName in
 * step with the list's current row. ButtonClick works on FFileName, that is on the file on disk
 * and not on the editor's text, and turns the result code into a coloured status line. The work
 * runs in the click handler itself, so the window does not respond until it ends.
 */
#include "vxMacrosManagerView.h"

#include "vxCNCManagerRoles.h"
#include "vxFormatArgs.h"
#include "vxGCodeEditor.h"
#include "vxGNUGetTextUtils.h"
#include "vxHTMLUtils.h"
#include "vxModuleInfo.h"
#include "vxProgramSettings.h"
#include "vxVelmoraCNCCompiler.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QLoggingCategory>
#include <QPushButton>
#include <QRegularExpression>
#include <QStatusBar>
#include <QStyle>
#include <QVBoxLayout>

#include <Qsci/qsciscintilla.h>

namespace {

Q_LOGGING_CATEGORY(lcMacros, "velmoracnc.toolsui.macros")

constexpr TColor StatusRed = 0x0000FF;
constexpr TColor StatusBlack = 0x000000;

QString StatusTag(TColor Color) { return HTMLFontTag(QString(), Color, 8, fsBold); }

}  // namespace

TMacrosManagerView::TMacrosManagerView(IMachineSettingsLink& MachineSettings, QWidget* Parent)
    : QDialog(Parent),
      FMachineSettings(MachineSettings),
      FCompact(!CmdLine().DisableEncryptCompactMode),
      FEncrypt(&CompilerEncryptFile) {
  setObjectName(QStringLiteral("MacrosManagerView"));
  setWindowTitle(QStringLiteral(" ") + _("Macros Management"));
  setFixedSize(1024, 600);
  // The folder is taken once, when the window is built; a later change of the machine's path does
  // not reach this window.
  FFolder = FMachineSettings.MachineMacrosPath();

  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  auto* body = new QHBoxLayout;
  root->addLayout(body, 1);

  auto* left = new QWidget(this);
  left->setObjectName(QStringLiteral("LeftArea"));
  left->setFixedWidth(223);
  auto* leftLayout = new QVBoxLayout(left);
  auto* listLabel = new QLabel(_("Machine Macros List:"), left);
  listLabel->setObjectName(QStringLiteral("FileListLabel"));
  leftLayout->addWidget(listLabel);
  FFileListBox = new QListWidget(left);
  FFileListBox->setObjectName(QStringLiteral("FileListBox"));
  leftLayout->addWidget(FFileListBox, 1);
  FEncryptButton = new QPushButton(_("Encrypt"), left);
  FEncryptButton->setObjectName(QStringLiteral("EncryptButton"));
  FEncryptButton->setFixedSize(120, 25);
  leftLayout->addWidget(FEncryptButton, 0, Qt::AlignHCenter);
  body->addWidget(left);

  auto* client = new QWidget(this);
  client->setObjectName(QStringLiteral("ClientArea"));
  auto* clientLayout = new QVBoxLayout(client);
  clientLayout->setContentsMargins(0, 8, 8, 8);
  FFileNameLabel = new QLabel(_("File"), client);
  FFileNameLabel->setObjectName(QStringLiteral("FileNameLabel"));
  clientLayout->addWidget(FFileNameLabel);
  FGCodeEditor = new TGCodeEditor(client);
  FGCodeEditor->setObjectName(QStringLiteral("GCodeEditor"));
  FGCodeEditor->setFont(QFont(QStringLiteral("Courier New")));
  FGCodeEditor->setTabWidth(4);
  FGCodeEditor->setEdgeMode(QsciScintilla::EdgeLine);
  // The edge marks the limit on the source text, while the check measures the compacted text when
  // compaction is on, so a row that crosses the edge can still be accepted.
  FGCodeEditor->setEdgeColumn(MaxMacroRowLength);
  FGCodeEditor->setEdgeColor(Qt::red);
  FGCodeEditor->setReadOnly(true);
  // Without program settings the editor keeps the values set above.
  if (TProgramSettings* settings = FMachineSettings.ProgramSettings())
    ApplyGCodeEditorSettings(*FGCodeEditor, *settings);
  clientLayout->addWidget(FGCodeEditor, 1);
  body->addWidget(client, 1);

  FStatusBar = new QStatusBar(this);
  FStatusBar->setObjectName(QStringLiteral("StatusBar"));
  FStatusBar->setSizeGripEnabled(false);
  FStatusLabel = new QLabel(FStatusBar);
  // The label parses its text as HTML in every case, so plain text placed in it must be escaped
  // first.
  FStatusLabel->setTextFormat(Qt::RichText);
  FStatusBar->addWidget(FStatusLabel, 1);
  root->addWidget(FStatusBar);

  connect(FFileListBox, &QListWidget::currentRowChanged, this, &TMacrosManagerView::FileListBoxChange);
  connect(FEncryptButton, &QPushButton::clicked, this, &TMacrosManagerView::ButtonClick);
  FillFileList();
  // No row is selected yet, so this sets the empty state: button and editor disabled, no file
  // name.
  UpdateSelectedFile();
}

void TMacrosManagerView::FillFileList() {
  const QIcon glyph = style()->standardIcon(QStyle::SP_FileIcon);
  // The name filter ignores case, so "PROBE.NGC" is listed too. Each item is appended to the list
  // box given as its parent, which also owns it.
  const QDir folder(FFolder);
  for (const QString& name : folder.entryList({QStringLiteral("*.ngc")}, QDir::Files, QDir::Name))
    new QListWidgetItem(glyph, name, FFileListBox);
}

void TMacrosManagerView::showEvent(QShowEvent* Event) {
  QDialog::showEvent(Event);
  // The first macro is selected only when there is no selection, so showing the window again keeps
  // the user's choice.
  if (FFileListBox->count() > 0 && FFileListBox->currentRow() < 0) {
    // The row change already runs UpdateSelectedFile through its signal; the call after it finds
    // the same path and does not load the file again.
    FFileListBox->setCurrentRow(0);
    UpdateSelectedFile();
  }
}

void TMacrosManagerView::FileListBoxChange() {
  if (!FInUpdate) UpdateSelectedFile();
}

void TMacrosManagerView::UpdateSelectedFile() {
  // While this is set, FileListBoxChange ignores row changes, so the update cannot start itself
  // again.
  FInUpdate = true;
  const QListWidgetItem* item = FFileListBox->currentItem();
  const QString selected = item ? QDir(FFolder).filePath(item->text()) : QString();
  // The file is looked up anew, as it may have been deleted since the list was filled.
  if (!selected.isEmpty() && QFileInfo(selected).isFile()) {
    FEncryptButton->setEnabled(true);
    // The same path is not reloaded, so the status line of a finished run stays until another
    // macro is selected.
    if (selected != FFileName) {
      FFileName = selected;
      FFileNameLabel->setText(_("File") + QStringLiteral(": ") + QDir::toNativeSeparators(FFileName));
      QFile file(FFileName);
      // A file that cannot be opened shows as empty text and the button stays enabled; the failure
      // is reported when encipherment is tried.
      FGCodeEditor->SetText(file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString());
      FGCodeEditor->SetEnabled(true);
      SetStatusText(QString());
    }
  } else {
    FEncryptButton->setEnabled(false);
    // Clearing the path makes ButtonClick return at once and forces a fresh load when a file is
    // selected next.
    FFileName.clear();
    FFileNameLabel->setText(_("File") + QStringLiteral(": "));
    FGCodeEditor->SetText(QString());
    FGCodeEditor->SetEnabled(false);
  }
  FInUpdate = false;
}

void TMacrosManagerView::SetStatusText(const QString& Text) {
  // The comparison uses the text as it was passed in, before the size attribute is cut out for the
  // label.
  if (Text == FStatusText) return;
  FStatusText = Text;
  // The dialect's font size is in points, Qt's in HTML steps (8 is huge): the label shows the text in its own font
  // size instead, which is the status bar's.
  static const QRegularExpression size(QStringLiteral(" size=\"[0-9]+\""));
  // The removal works on a copy, so StatusText() still returns the font tag with its size.
  FStatusLabel->setText(QString(Text).remove(size));
}

void TMacrosManagerView::ButtonClick() {
  if (FFileName.isEmpty()) return;
  // File names go into a rich-text label: escaped, so a name cannot add markup.
  const QString name = QFileInfo(FFileName).fileName();
  // The escaped name is for the label alone; file access and the log use the real one. "a&b.ngc"
  // is shown by way of "a&amp;b.ngc".
  const QString shown = name.toHtmlEscaped();
  try {
    switch (EncryptMacroFile(FFileName, FCompact, FEncrypt)) {
      // This result also comes when the private folder or the compacted copy in it could not be
      // made, not just when the macro itself cannot be read.
      case mer_Unreadable:
        SetStatusText(StatusTag(StatusRed) + Format(_("Unable to load '%s' macro file!"), {shown}));
        break;
      case mer_RowTooLong:
        SetStatusText(
            StatusTag(StatusRed) +
            Format(_("Unable to encrypt '%s' macro file because contains one or more rows with more than %d chars!"),
                   {shown, MaxMacroRowLength}));
        break;
      case mer_LibraryFailed:
        SetStatusText(StatusTag(StatusRed) + Format(_("Unable to load ' %s ' macro file!"), {shown}));
        break;
      case mer_Done:
        // The target name comes from the same function that chose the output file, so the message
        // names the file written.
        SetStatusText(StatusTag(StatusBlack) +
                      Format(_("Encryption of  '%s' macro file to '%s' DONE!"),
                             {shown, QFileInfo(EncryptedMacroFileName(FFileName)).fileName().toHtmlEscaped()}));
        break;
    }
  } catch (const std::exception& E) {
    // The step ends without a status text; its private copy is already gone.
    qCWarning(lcMacros) << "encipherment of" << name << "stopped:" << E.what();
  }
}

void ShowMacrosManagement(IMachineSettingsLink& MachineSettings, QWidget* Parent) {
  // The window lives on the stack and is gone when exec() returns, so each call lists the folder
  // afresh. MachineSettings is held by reference and must outlive the call.
  TMacrosManagerView view(MachineSettings, Parent);
  view.exec();
}
