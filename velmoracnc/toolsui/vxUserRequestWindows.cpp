/*
 * Turns a request into one window, runs it modally and maps its dialog result to the answer:
 * Accepted returns the edit fields' values, while closing it in another way sets Stop and leaves
 * Values empty.
 */
#include "vxUserRequestWindows.h"

#include "vxUserMediaView.h"
#include "vxUserMessageView.h"

#include <QApplication>

#include <memory>

TUserRequestAnswer TUserRequestWindows::ShowUserRequestView(const TUserRequestView& View) {
  std::unique_ptr<TUserRequestWindow> window;
  TUserMediaView* media = nullptr;
  if (View.Media) {
    auto m = std::make_unique<TUserMediaView>(FMachineState, FMachineJob, QApplication::activeWindow());
    m->SetMedia(View.MediaFileName);
    // Non-owning; kept because window's base type hides the media view, whose UpdateObjects runs
    // after the edit fields are added.
    media = m.get();
    window = std::move(m);
  } else {
    auto m = std::make_unique<TUserMessageView>(FMachineState, FMachineJob, QApplication::activeWindow());
    m->SetText(View.Text);
    window = std::move(m);
  }
  window->SetWindowType(View.WindowType);
  for (const double value : View.Values) window->AddEditField(value);
  if (media) media->UpdateObjects();
  // The focus of the window underneath comes back after the answer.
  QPointer<QWidget> focused = QApplication::focusWidget();
  if (focused) focused->clearFocus();
  // exec() runs a nested event loop, so requests can nest; FShown returns to the outer window
  // afterwards.
  QPointer<TUserRequestWindow> outer = FShown;
  FShown = window.get();
  const int result = window->exec();
  FShown = outer;
  if (focused) focused->setFocus();
  TUserRequestAnswer answer;
  answer.Stop = result != QDialog::Accepted;
  if (!answer.Stop) answer.Values = window->Values();
  return answer;
}
