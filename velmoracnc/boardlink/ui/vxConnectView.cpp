/*
 * Runs the connect sequence on a worker thread while a modal, frameless dialog shows its progress.
 * The first show starts the worker and a timer; the worker stores its results and, last of all,
 * the job state, which the timer polls to turn the animation, show the closing picture or close
 * the dialog. Messages and symbol checks from the target travel through the FSynchronized fields
 * and SynchronizeMethod to the handlers that were installed before. While the job state is jbstRun
 * the dialog refuses to close, because the worker keeps using it.
 */
#include "vxConnectView.h"

#include <QCloseEvent>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include "vxBoardLinkLog.h"
#include "vxBoardLinkUiUtils.h"
#include "vxConnectSequence.h"
#include "vxExceptionUtils.h"
#include "vxGNUGetTextUtils.h"
#include "vxTargetKyron.h"
#include "vxTimeUtils.h"

namespace {

constexpr int kClientWidth = 532;
constexpr int kClientHeight = 274;
// Twelve frames of 83 ms make one turn of the animation take about a second.
constexpr int kConnectPhaseTimerMs = 83;
constexpr int kBlinkMs = 500;
// Shortest time before the connected picture may replace the animation, counted from the first
// show, so a quick connection does not just flash by.
constexpr int64_t kFirstPictureMs = 2000;
constexpr int64_t kConnectedPictureMs = 1500;

// The text is inserted without escaping, so markup in it, such as BLINK, keeps working.
QString Centred(const QString& Text) { return QStringLiteral("<P align=\"center\">") + Text + QStringLiteral("</P>"); }

QFont TahomaPx(int Pixels, bool Bold = false) {
  QFont f(QStringLiteral("Tahoma"));
  f.setPixelSize(Pixels);
  f.setBold(Bold);
  return f;
}

}  // namespace

// Draws the picture of the current step.
class TConnectView::TAnimationBox : public QWidget {
 public:
  explicit TAnimationBox(TConnectView* View) : QWidget(View), FView(View) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    // The step is read at paint time, so whoever changes FAnimationStep must also call update() on
    // the box.
    p.drawPixmap(0, 0, ConnectPicture(FView->FAnimationStep));
  }

 private:
  TConnectView* FView;
};

TConnectView::TConnectView(IBoardConnectionHost& Host, QWidget* Parent)
    : QDialog(Parent, Qt::Dialog | Qt::FramelessWindowHint), FHost(Host) {
  setFont(TahomaPx(11));
  setFixedSize(kClientWidth, kClientHeight);
  setModal(true);

  FTitleLabel = new QLabel(_("Connecting with CNC Board"), this);
  FTitleLabel->setGeometry(8, 21, 516, 33);
  FTitleLabel->setAlignment(Qt::AlignCenter);
  FTitleLabel->setFont(TahomaPx(27));

  FAnimationBox = new TAnimationBox(this);
  FAnimationBox->setGeometry(201, 71, 130, 130);

  auto* statusShape = new QFrame(this);
  statusShape->setGeometry(16, 224, 500, 2);
  statusShape->setFrameShape(QFrame::HLine);
  statusShape->setFrameShadow(QFrame::Sunken);

  FStatusLabel = new QLabel(this);
  FStatusLabel->setGeometry(8, 232, 516, 35);
  FStatusLabel->setFont(TahomaPx(12));
  FStatusLabel->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
  FStatusLabel->setTextFormat(Qt::RichText);
  FStatusLabel->setWordWrap(true);
  auto* shadow = new QGraphicsDropShadowEffect(FStatusLabel);
  shadow->setOffset(2, 2);
  shadow->setBlurRadius(2);
  shadow->setColor(QColor(0, 0, 0, 60));
  FStatusLabel->setGraphicsEffect(shadow);

  FOK = new QPushButton(_("OK"), this);
  // The buttons start at y 273 in a window 274 high, so they lie practically outside it until
  // EndWithPicture enlarges the dialog.
  FOK->setGeometry(228, 273, 75, 25);
  FOK->hide();
  connect(FOK, &QPushButton::clicked, this, [this] { ButtonClick(FOK); });

  FUpdateFirmware = new QPushButton(this);
  FUpdateFirmware->setGeometry(309, 273, 75, 25);
  FUpdateFirmware->hide();
  connect(FUpdateFirmware, &QPushButton::clicked, this, [this] { ButtonClick(FUpdateFirmware); });

  // Neither timer runs yet: showEvent starts this one, and SetStatus starts the blink timer when a
  // text needs it.
  FPhaseTimer = new QTimer(this);
  FPhaseTimer->setInterval(kConnectPhaseTimerMs);
  connect(FPhaseTimer, &QTimer::timeout, this, [this] { PhaseTimerTimer(); });
  FBlinkTimer = new QTimer(this);
  FBlinkTimer->setInterval(kBlinkMs);
  connect(FBlinkTimer, &QTimer::timeout, this, [this] {
    FBlinkVisible = !FBlinkVisible;
    UpdateStatusLabel();
  });

  if (QScreen* screen = QGuiApplication::primaryScreen()) move(screen->availableGeometry().center() - rect().center());
}

TConnectView::~TConnectView() {
  // The worker's entry point captures this object, so the thread must have ended before any member
  // is destroyed. The event handler is removed after that, because a running worker could still
  // add it.
  if (FThread) {
    FThread->TerminateAndWait();
    FThread.reset();
  }
  Unsubscribe();
}

void TConnectView::Unsubscribe() {
  // The flag makes a second call harmless: the worker unsubscribes at the end of its run and the
  // destructor calls this again.
  if (!FSubscribed) return;
  if (TConnectionStateChangeEvents* events = FHost.ConnectionStateChangeEvents())
    events->RemoveHandler(TConnectionStateChangeMethod(this, &TConnectView::ConnectionStateChange));
  FSubscribed = false;
}

void TConnectView::showEvent(QShowEvent* Event) {
  QDialog::showEvent(Event);
  // A dialog that is hidden and shown again must not start a second worker.
  if (FStarted) return;
  FStarted = true;
  FAnimationStep = 0;
  FApplicationInfo.Init();
  // Set before the timer and the thread start, so that the first tick cannot act on a stale state.
  FJobState = jbstRun;
  FNeedUpdateFirmware = false;
  FOnCheckSymbols = nullptr;
  FOnConnectionPhaseLog = nullptr;
  FSettingsAreChanged = false;
  FSynchronizedPhase = cncp_Information;
  FSynchronizedSender = nullptr;
  FSynchronizedText.clear();
  FSynchronizedValid = false;
  FTime = Clock().NowMs() + kFirstPictureMs;
  FUserAnswer = usanAbort;
  FPhaseTimer->start();
  FThread = std::make_unique<TThreadWrapper>(true);
  FThread->MainEntryPoint = [this](TThreadWrapper* Thread) { ConnectSequence(Thread); };
  FThread->Start();
}

void TConnectView::reject() {
  // Nothing cancels the sequence; once it has ended Escape answers like the OK button.
  if (FJobState.load() == jbstRun) return;
  // After a successful run OK stays hidden and the timer closes the dialog, so Escape does nothing
  // then.
  if (FOK->isVisible()) ButtonClick(FOK);
}

void TConnectView::closeEvent(QCloseEvent* Event) {
  if (FJobState.load() == jbstRun) {
    Event->ignore();
    return;
  }
  QDialog::closeEvent(Event);
}

void TConnectView::paintEvent(QPaintEvent* Event) {
  QDialog::paintEvent(Event);
  QPainter p(this);
  p.setPen(QPen(palette().color(QPalette::Dark), 2));
  p.setBrush(Qt::NoBrush);
  p.drawRect(rect().adjusted(1, 1, -1, -1));
}

// Both buttons close with Accepted; only FNeedUpdateFirmware tells that the update was chosen.
void TConnectView::ButtonClick(QPushButton* Sender) {
  if (Sender == FUpdateFirmware) FNeedUpdateFirmware = true;
  done(QDialog::Accepted);
}

void TConnectView::SetStatus(const QString& Html) {
  FStatusHtml = Html;
  // A new text always starts in its visible phase, even if the previous one was just blinked off.
  FBlinkVisible = true;
  if (HasBlink(Html)) {
    FBlinkTimer->start();
  } else {
    FBlinkTimer->stop();
  }
  UpdateStatusLabel();
}

void TConnectView::UpdateStatusLabel() { FStatusLabel->setText(BlinkHtmlToRichText(FStatusHtml, FBlinkVisible)); }

void TConnectView::EndWithPicture(int Index) {
  FOK->show();
  // Grows the window to take in the buttons. With OK at y 273 and 25 high, bottom() is 297, so the
  // new height is 308.
  setFixedSize(width(), FOK->geometry().bottom() + 1 + 10);
  // Every finished state except jbstDone passes through here once; with the timer stopped, the
  // picture stays until the user presses a button.
  FPhaseTimer->stop();
  FAnimationStep = Index;
  FAnimationBox->update();
}

void TConnectView::PhaseTimerTimer() {
  const int64_t now = Clock().NowMs();
  switch (FJobState.load()) {
    case jbstRun:
      FAnimationStep = (FAnimationStep + 1) % 12;
      FAnimationBox->update();
      break;
    case jbstDone:
      // The animation only uses steps 0 to 11, so step 12 tells that the connected picture is
      // already up. If the job ends after 500 ms, the picture changes at about 2000 ms and the
      // dialog closes at about 3500 ms. FFastMode drops both waits but still takes two ticks.
      if (FAnimationStep != 12) {
        if (!FFastMode && now < FTime) break;
        FTitleLabel->setText(_("Connected with CNC Board"));
        FAnimationStep = 12;
        FAnimationBox->update();
        FTime = now + kConnectedPictureMs;
      } else {
        if (!FFastMode && now < FTime) break;
        FPhaseTimer->stop();
        done(QDialog::Accepted);
      }
      break;
    case jbstAbort: EndWithPicture(14); break;
    case jbstError: EndWithPicture(13); break;
    case jbstNeedUpdate: {
      FTitleLabel->setText(_("Connected with CNC Board"));
      FUpdateFirmware->setText(_("Update the Firmware ..."));
      // The width follows the translated caption, with 32 pixels for the padding.
      FUpdateFirmware->resize(FUpdateFirmware->fontMetrics().horizontalAdvance(FUpdateFirmware->text()) + 32,
                              FUpdateFirmware->height());
      // Centres both buttons as a group with a gap of 16. For an update button 150 wide, left is
      // (532 - 75 - 150 - 16) / 2 = 145.
      const int left = (width() - FOK->width() - FUpdateFirmware->width() - 16) / 2;
      FOK->move(left, FOK->y());
      FUpdateFirmware->move(left + FOK->width() + 16, FUpdateFirmware->y());
      FOK->show();
      FUpdateFirmware->show();
      FOK->setFocus();
      EndWithPicture(12);
      break;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// The sequence (worker thread)

void TConnectView::ConnectSequence(TThreadWrapper* /*Thread*/) {
  FApplicationInfo.Init();
  TConnectSequence sequence(FHost);
  sequence.OverwriteCNCSettings = false;  // only the program setting chooses the download without asking
  sequence.ShowSettingsChangedInfo = true;
  sequence.ReportProgress = true;
  // Keeps the target's own handlers before replacing them, since PhaseLog and CheckSymbols pass
  // their calls on to the saved ones. OnUnlocking puts them back, so the target does not keep
  // lambdas that point to this dialog.
  sequence.OnLocked = [this](TTargetKyron& Target) {
    FOnCheckSymbols = Target.OnCheckSymbols();
    FOnConnectionPhaseLog = Target.OnConnectionPhaseLog();
    if (TConnectionStateChangeEvents* events = FHost.ConnectionStateChangeEvents()) {
      events->AddHandler(TConnectionStateChangeMethod(this, &TConnectView::ConnectionStateChange));
      FSubscribed = true;
    }
    Target.SetOnCheckSymbols([this](void* Sender, bool& Valid) { CheckSymbols(Sender, Valid); });
    Target.SetOnConnectionPhaseLog(
        [this](void* Sender, TConnectionPhase Phase, const QString& Text) { PhaseLog(Sender, Phase, Text); });
  };
  sequence.OnUnlocking = [this](TTargetKyron& Target) {
    Target.SetOnCheckSymbols(FOnCheckSymbols);
    Target.SetOnConnectionPhaseLog(FOnConnectionPhaseLog);
  };
  const TConnectSequenceResult result = sequence.Run();
  Unsubscribe();
  if (result.JobState == jbstError && !result.FailureText.isEmpty()) {
    // An exception from the log must not leave this method, otherwise the job state would never be
    // stored and the dialog would stay in jbstRun, refusing to close.
    try {
      FHost.AddToCNCLog(result.FailureText, etError);
    } catch (...) {
      LogCaughtException(lcBoardLink, Q_FUNC_INFO);
    }
  }
  FApplicationInfo = result.ApplicationInfo;
  FSettingsAreChanged = result.SettingsAreChanged;
  FUserAnswer = result.UserAnswer;
  // Stored last, because the timer may close the dialog as soon as it sees the new state, and the
  // result fields must be complete by then.
  FJobState.store(result.JobState);
}

void TConnectView::PhaseLog(void* Sender, TConnectionPhase Phase, const QString& Text) {
  FSynchronizedSender = Sender;
  FSynchronizedPhase = Phase;
  FSynchronizedText = Text;
  // The label belongs to the GUI thread, so the update and the saved handler are handed over
  // instead of being called here on the worker. The arguments travel in the FSynchronized fields.
  FThread->SynchronizeMethod([this] {
    SetStatus(Centred(FSynchronizedText));
    if (FOnConnectionPhaseLog) FOnConnectionPhaseLog(FSynchronizedSender, FSynchronizedPhase, FSynchronizedText);
  });
}

void TConnectView::CheckSymbols(void* Sender, bool& Valid) {
  FSynchronizedSender = Sender;
  // Valid goes in and out: the handler starts from the caller's value and may change it. Without a
  // saved handler it comes back unchanged. Reading the field afterwards relies on
  // SynchronizeMethod returning only once the lambda has run.
  FSynchronizedValid = Valid;
  FThread->SynchronizeMethod([this] {
    if (FOnCheckSymbols) FOnCheckSymbols(FSynchronizedSender, FSynchronizedValid);
  });
  Valid = FSynchronizedValid;
}

void TConnectView::ConnectionStateChange(void* /*Sender*/, TConnectionState State) {
  // These texts replace the last phase message in the same label; a state not listed leaves that
  // message standing.
  switch (State) {
    case cncs_Disconnected: SetStatus(Centred(QStringLiteral("Disconnected"))); break;
    case cncs_Connecting: SetStatus(Centred(QStringLiteral("Connecting"))); break;
    case cncs_Connected: SetStatus(Centred(QStringLiteral("Connected"))); break;
    case cncs_Error: SetStatus(Centred(QStringLiteral("Error"))); break;
    default: break;
  }
}
