// The console window: its construction, settings and texts, and the session's notifications
// and window messages reaching it.

#include "console/ui/player_console.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "console/ui/audio_export.h"
#include "console/ui/mp3_page.h"
#include "platform/midi_device.h"
#include "platform/periodic_timer.h"
#include "platform/registry_store.h"
#include "platform/ui/qt_message_poster.h"
#include "platform/ui/window_message_event.h"
#include "platform/window_messages.h"
#include "settings/karaoke_settings.h"
#include "settings/ui/message_boxes.h"
#include "settings/ui/ui_text.h"

namespace trovela {

TKFPlayer::TKFPlayer(TQtMessagePoster& poster, std::unique_ptr<TPeriodicTimer> timer,
                     QWidget* parent)
    : QWidget(parent), FPoster(poster), FSession(poster, FUiPoster, std::move(timer)) {
    setObjectName("KFPlayer");
    setWindowTitle("Trovela, It's magic");
    FSession.AddObserver(this);
    FPoster.SetReceiver(TMessageTarget::Console, this);
    // The controls must exist before the two calls below use them. The event filter further down
    // reaches only the children present at that moment, so a control created later needs its own
    // installation.
    BuildWidgets();
    FillOutputChoice();
    ShowChannelPorts();
    // The console previews every key typed in its controls.
    for (QWidget* child : findChildren<QWidget*>()) child->installEventFilter(this);
}

// The receiver is cleared only while it is still this window, so another one registered since then
// stays in place. The observer is removed here, while the session member is still alive; members
// are destroyed after this body.
TKFPlayer::~TKFPlayer() {
    if (FPoster.Receiver(TMessageTarget::Console) == this)
        FPoster.SetReceiver(TMessageTarget::Console, nullptr);
    FSession.RemoveObserver(this);
}

void TKFPlayer::BuildWidgets() {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(2, 2, 2, 2);
    FPages = new QTabWidget(this);
    FPages->setObjectName("PageControl1");
    outer->addWidget(FPages);
    // The MIDI page; the MP3 page joins with the MP3 player.
    auto* page = new QWidget(FPages);
    page->setObjectName("TabSheet1");
    FPages->addTab(page, "Midi");
    auto* row = new QHBoxLayout(page);
    row->setContentsMargins(4, 4, 4, 4);
    row->addWidget(BuildTransport(page));
    // The stretch factor of 1 gives the mixer the extra width when the window grows.
    row->addWidget(BuildMixer(page), 1);
    FMp3Page = new TMp3Page(FPages);
    FPages->addTab(FMp3Page, "MP3");
}

void TKFPlayer::ShowMp3Page() {
    FPages->setCurrentWidget(FMp3Page);
}

void TKFPlayer::SetRegistry(RegistryStore* store) {
    FRegistry = store;
    // The MP3 page writes its own values, so it needs the same store, and a null store stops the
    // writing in both places.
    FMp3Page->SetRegistry(store);
}

void TKFPlayer::FillOutputChoice() {
    FOutputChoice->clear();
    TMidiDeviceList& service = MidiDevices();
    const int count = service.Count();
    for (int id = 0; id < count; ++id)
        FOutputChoice->addItem(QString::fromStdString(service.Name(id)));
    // The mapper comes after the devices, so an entry's index equals its device id except for this
    // last one: with two devices the mapper is entry 2. It also guarantees that entry 0 exists
    // when there is no device.
    FOutputChoice->addItem(TMidiDeviceList::kMapperName);
    FOutputChoice->setCurrentIndex(0);
}

// ---------------------------------------------------------------------------------------------
// Settings and texts

void TKFPlayer::ApplyKaraSettings(const KaraSettings& s) {
    FStartPausedBox->setChecked(s.startPaused);
    FSysexBox->setChecked(s.sendSysex);
    // The session is told directly because setChecked emits nothing when the box already has that
    // state.
    FSession.SetSysex(s.sendSysex);
    FAutoclose->setChecked(s.autoCloseConsole);
    FSession.SetResetKind(s.resetKind);
    // The stored index may come from a time with more devices. With three entries, 3 or -1 falls
    // back to 0, and the corrected index is used for both the choice and the mix.
    int index = s.outport;
    if (index < 0 || index >= FOutputChoice->count()) index = 0;
    FOutputChoice->setCurrentIndex(index);
    FSession.Mix().RestoreDevices(DeviceOfChoice(index), s.channelPorts);
    // Runs after RestoreDevices so that the port labels follow the restored mix.
    ShowChannelPorts();
    // A place is applied only when both sizes are positive; otherwise the window keeps its current
    // geometry. Left and top may be negative, as on a screen left of the main one.
    if (s.consoleWidth > 0 && s.consoleHeight > 0)
        setGeometry(s.consoleLeft, s.consoleTop, s.consoleWidth, s.consoleHeight);
    FMp3Page->ApplyKaraSettings(s);
}

void TKFPlayer::StoreKaraSettings(KaraSettings& s) const {
    s.startPaused = FStartPausedBox->isChecked();
    s.sendSysex = FSysexBox->isChecked();
    s.autoCloseConsole = FAutoclose->isChecked();
    s.resetKind = FSession.ResetKind();
    s.outport = FOutputChoice->currentIndex();
    // The devices are read from the mix, which holds them per channel, and not from the label
    // texts.
    for (int c = 0; c < 16; ++c)
        s.channelPorts[static_cast<std::size_t>(c)] = FSession.Mix().ChannelDevice(c);
    // geometry() leaves out the window frame, as setGeometry does, so storing and applying the
    // place repeatedly does not shift the window.
    const QRect place = geometry();
    s.consoleTop = place.top();
    s.consoleLeft = place.left();
    s.consoleWidth = place.width();
    s.consoleHeight = place.height();
    FMp3Page->StoreKaraSettings(s);
}

void TKFPlayer::ApplyLanguage() {
    // The ampersand in a check box text is not displayed; it makes the next letter the keyboard
    // shortcut, here Alt+A.
    FAutoclose->setText(UiText("autoclose", "Fermeture &automatique"));
    FOutportLabel->setText(UiText("outport", "Port Midi"));
    FStartPausedBox->setText(UiText("stinpause", "debut en pause"));
    FSysexBox->setText(UiText("ssysex", "Emettre les sysex"));
    FPlayButton->setToolTip(UiText("play", "Lecture"));
    FPauseButton->setToolTip(UiText("pause", "Pause"));
    FStopButton->setToolTip(UiText("stop", "Arret"));
    FPrevButton->setToolTip(UiText("jukeprev", "Chanson précédente"));
    FNextButton->setToolTip(UiText("jukenext", "Chanson suivante"));
}

bool TKFPlayer::AutoClose() const {
    return FAutoclose->isChecked();
}

void TKFPlayer::WriteKaraValue(const char* name, int value) {
    // Without a store this does nothing, so callers need no check of their own.
    if (FRegistry != nullptr) WriteKaraInteger(*FRegistry, name, value);
}

void TKFPlayer::WritePorts() {
    if (FRegistry == nullptr) return;
    std::array<std::int32_t, 16> ports{};
    for (int c = 0; c < 16; ++c)
        ports[static_cast<std::size_t>(c)] = FSession.Mix().ChannelDevice(c);
    // The output choice and all sixteen channel devices are written together, even if only one of
    // them changed.
    WriteChannelPorts(*FRegistry, FOutputChoice->currentIndex(), ports);
}

void TKFPlayer::ShowError(const QString& text) {
    if (FLinks.ShowError)
        FLinks.ShowError(text);
    else
        WarningBox(text);
}

// ---------------------------------------------------------------------------------------------
// Window messages

bool TKFPlayer::event(QEvent* event) {
    // The type check is what makes the static_cast below valid.
    if (event->type() == TWindowMessageEvent::EventType()) {
        const auto* m = static_cast<TWindowMessageEvent*>(event);
        FSession.HandlePlayerMessage(m->Message(), m->LParam());
        // Returning true ends the handling here. Every other event must reach QWidget::event,
        // which dispatches to handlers such as closeEvent and keyPressEvent.
        return true;
    }
    return QWidget::event(event);
}

// The player's messages reach the session through this window's posted events; the queued
// ones are moved there and handled now.
void TKFPlayer::DeliverQueuedMessages() {
    // The order matters: Drain first turns the queued messages into posted events, then
    // sendPostedEvents handles them before returning. The receiver and type arguments leave other
    // posted events, such as those for other windows, waiting for the event loop.
    FPoster.Drain();
    QCoreApplication::sendPostedEvents(this, TWindowMessageEvent::EventType());
}

void TKFPlayer::ErrorReported(const std::exception& error) {
    // fromUtf8 copies the text, so nothing shown later depends on the exception object's lifetime.
    ShowError(QString::fromUtf8(error.what()));
}

void TKFPlayer::closeEvent(QCloseEvent* event) {
    // Closing the console closes the karaoke window as its own close does.
    if (FLinks.Closing) FLinks.Closing();
    // The link has already run at this point; the base handler then accepts the event, so the
    // console closes whatever the link did.
    QWidget::closeEvent(event);
}

}  // namespace trovela
