// The "OpenGL Info" report: what the OpenGL driver of the 3D view offers (vendor, renderer, versions, the surface's
// buffers, implementation limits and the supported extensions), shown in a modal window of two pages and written into
// the CNC log each time the window is shown. The values come from the 3D viewer's own context, made current for the
// report. Fields of the Windows pixel format that have no meaning here (buffer switch mode, acceleration, overlays and
// underlays) and limits the context does not have read "N/A"; the GLX extensions take the place of the Windows ones.
#pragma once

#include <QDialog>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <vector>

class QLabel;
class QListWidget;
class QTabWidget;
class TCNCLogManager;
class TGLSceneViewer;

// The report's items in order: the caption shown, the log line's label, and the value.
struct TOpenGLInfoItem {
  const char* Name;     // the value label's object name
  const char* Caption;  // the caption label's text
  const char* LogLine;  // the log line with one %s
  int Section;          // 0 common, 1 buffers and pixel depths, 2 maximum values
};

// The extension string split at each blank: the text before a blank is one entry (two blanks give an empty entry);
// a last piece without a blank is taken up to 254 characters.
QStringList SplitOpenGLExtensions(const QString& Extensions);
// The registry page of an extension ("GL_", "WGL_" or "GLX_" then vendor, "_", name); an empty URL for another
// prefix.
QUrl OpenGLExtensionRegistryUrl(const QString& Extension);

class TOpenGLInfoView : public QDialog {
  Q_OBJECT

 public:
  static constexpr int ClientWidth = 592;
  static constexpr int ClientHeight = 636;

  explicit TOpenGLInfoView(QWidget* Parent = nullptr);

  // The viewer whose context is reported; nullptr (the default) leaves every value "???" and logs nothing.
  void SetSceneViewer(TGLSceneViewer* Viewer) { FViewer = Viewer; }
  // Where the report is written (not owned); nullptr: nowhere.
  void SetLog(TCNCLogManager* Log) { FLog = Log; }
  // Opens a URL in the browser; the default is the desktop's handler. Tests replace it.
  std::function<void(const QUrl&)> OnOpenUrl;

  // The value label of an item by its object name ("OpenGLVendorValue" ...).
  QLabel* Value(const QString& Name) const;
  QListWidget* Extensions() const { return FExtensions; }
  QTabWidget* Pages() const { return FPages; }
  // Opens the selected extension's page in the public extension registry.
  void ExtensionsDblClick();

 protected:
  void showEvent(QShowEvent* Event) override;

 private:
  void FillReport();
  void LogReport();

  TGLSceneViewer* FViewer = nullptr;
  TCNCLogManager* FLog = nullptr;
  QTabWidget* FPages;
  QListWidget* FExtensions;
  std::vector<QLabel*> FValues;
};

// Opens the report for the 3D view's viewer modally and frees it when it closes (Help, "About OpenGL").
void ShowOpenGLInfoView(QWidget* Parent, TGLSceneViewer* Viewer, TCNCLogManager* Log);
