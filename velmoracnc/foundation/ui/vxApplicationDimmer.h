// While a modal dialog is open, everything behind it is covered by a semi-transparent black layer, so that the
// operator's attention goes to the dialog. One global dimmer exists for the whole windowed run; the main window
// switches it on at creation unless /disable_dimmer_on_show_modal is given. Code that opens a dialog which must not
// be dimmed saves the mode, sets dimd_None and restores it afterwards (TApplicationDimmerModeScope).
//
// Qt has no application-wide modal-begin and modal-end notification: the dimmer watches the application's events and
// takes the showing of a modal window as modal begin and its hiding as modal end. In dimd_Form mode a layer is a child
// widget laid over each visible top-level window's whole area and painted black at 160/255, so it needs no window
// compositor; the dialog itself is a window of its own and lies above it. Main thread only.
#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <cstdint>

enum TApplicationDimmerMode : uint8_t { apdm_None, apdm_Form, apdm_Desktop };

class TApplicationDimmer : public QObject {
  Q_OBJECT
 public:
  // Opacity of a layer (of 255).
  static constexpr int kLayerAlpha = 160;

  TApplicationDimmer();
  ~TApplicationDimmer() override;

  TApplicationDimmerMode DimmerMode() const { return FDimmerMode; }
  // Ignores an unchanged value and values outside the three modes. apdm_None stops watching and removes the layers;
  // another mode starts watching and dims at once when a modal dialog is open already, else removes the layers.
  void SetDimmerMode(int Mode);

  // Layers existing now (a layer deleted by its window's destruction is no longer counted).
  int32_t LayerCount() const;
  // The windows covered now.
  QList<QWidget*> DimmedWindows() const;

  // Modal begin and end (the dimmer's own event watching calls them).
  void Dim(const QWidget* ModalWindow = nullptr);
  void Undim();

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  void SetWatching(bool Value);
  static bool IsModalWindow(const QObject* Object);

  TApplicationDimmerMode FDimmerMode = apdm_None;
  bool FWatching = false;
  bool FDimmed = false;
  QList<QPointer<QWidget>> FGrayForms;
};

// The global dimmer of the run (created at the first call, on the main thread, after the application object).
TApplicationDimmer& ApplicationDimmer();

// Keeps the dimmer off for the length of a scope (a dialog that must not be dimmed) and restores the saved mode.
class TApplicationDimmerModeScope {
 public:
  explicit TApplicationDimmerModeScope(TApplicationDimmerMode Mode = apdm_None);
  ~TApplicationDimmerModeScope();
  TApplicationDimmerModeScope(const TApplicationDimmerModeScope&) = delete;
  TApplicationDimmerModeScope& operator=(const TApplicationDimmerModeScope&) = delete;

 private:
  TApplicationDimmerMode FSaved;
};
