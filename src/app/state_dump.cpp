/*
 * Writes numbered snapshots of the running windows into a folder: a picture, the MIDI capture
 * record when there is one, and a text report. Write() fetches the state from the console's
 * session, the karaoke window and the library window, which it holds by reference, so they must
 * outlive the dumper. The helpers above it turn windows, enum values and the lyrics editor into
 * pixels or lines. One number names all files of a dump, and a standard exception thrown on the
 * way ends that dump with false.
 */
#include "app/state_dump.h"

#include <QApplication>
#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTableView>
#include <QWidget>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "console/ui/player_console.h"
#include "library/ui/library_dump.h"
#include "library/ui/main_window.h"
#include "library/ui/play_control.h"
#include "lyrics/mp3_sync.h"
#include "lyrics/ui/cdg_view.h"
#include "lyrics/ui/karaoke_window.h"
#include "lyrics/ui/lyric_editor.h"
#include "platform/devices/midi_capture.h"
#include "platform/devices/midi_device_service.h"
#include "platform/file_io.h"
#include "platform/midi_device.h"

namespace trovela {

namespace {

// The steady clock does not follow changes of the system's date, so the times of two dumps can be
// subtracted.
std::int64_t MonotonicNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void WriteBytes(const std::string& path, const QByteArray& bytes) {
    WriteFileAtomically(path, std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                        static_cast<std::size_t>(bytes.size())));
}

// Blanks and line ends would break the one-line fields.
std::string OneLine(std::string text) {
    for (char& c : text)
        if (c == '\n' || c == '\r') c = ' ';
    return text;
}

const char* StateName(TMidiPlayerState state) {
    switch (state) {
        case TMidiPlayerState::stStopped:
            return "stopped";
        case TMidiPlayerState::stPlaying:
            return "playing";
        case TMidiPlayerState::stPaused:
            return "paused";
        case TMidiPlayerState::stFastForward:
            return "fastforward";
        case TMidiPlayerState::stStopping:
            return "stopping";
    }
    return "?";
}

// The window as the display shows it.
QImage Grab(QWidget& window) {
    // Reading the screen needs a shown window with a native handle, and it is tried only under
    // X11; a null screen or an empty shot falls through to the rendering below.
    if (window.isVisible() && window.windowHandle() != nullptr &&
        QGuiApplication::platformName() == QLatin1String("xcb")) {
        if (QScreen* screen = window.screen(); screen != nullptr) {
            const QPixmap shot = screen->grabWindow(window.winId());
            if (!shot.isNull()) return shot.toImage();
        }
    }
    // Qt paints the widget afresh here, so this works for a hidden window too, but nothing that
    // overlaps it on the display appears.
    return window.grab().toImage();
}

// The lyrics editor, when one is open: its rows as the grid shows them (tick, kind, text),
// the cell with the focus, whether a cell is being edited, and where its buttons are.
std::string EditorLines(TKDf1& main) {
    std::string out;
    auto* editor = main.findChild<TFEditLyr*>();
    // A hidden editor counts as none; the dump then simply has no editor lines.
    if (editor == nullptr || !editor->isVisible()) return out;
    const QAbstractItemModel& model = *editor->Grid()->model();
    // Without a current cell the index is invalid and the line reads "-1 -1".
    const QModelIndex current = editor->Grid()->currentIndex();
    out += "editor_caption " + OneLine(editor->windowTitle().toStdString()) + '\n';
    out += "editor_current " + std::to_string(current.row()) + ' ' +
           std::to_string(current.column()) + '\n';
    // A cell's editor is a widget on the grid's viewport while it is open.
    bool editing = false;
    for (const QWidget* child : editor->Grid()->viewport()->findChildren<QWidget*>())
        editing = editing || child->isVisible();
    out += std::string("editor_editing ") + (editing ? "1" : "0") + '\n';
    out += std::string("editor_modified ") + (editor->Edit().Modified() ? "1" : "0") + '\n';
    for (int r = 0; r < model.rowCount(); ++r) {
        out += "editor_row " + std::to_string(r);
        for (int c : {TLyricEditModel::kTick, TLyricEditModel::kType, TLyricEditModel::kText})
            out += '\t' + OneLine(model.index(r, c).data().toString().toStdString());
        out += '\n';
    }
    for (const char* name : {"Save1", "Cancel1"}) {
        const auto* button = editor->findChild<QWidget*>(QLatin1String(name));
        if (button == nullptr || !button->isVisible()) continue;
        const QPoint at = button->mapToGlobal(QPoint(0, 0));
        out += "widget editor_" + std::string(name) + ' ' + std::to_string(at.x()) + ' ' +
               std::to_string(at.y()) + ' ' + std::to_string(button->width()) + ' ' +
               std::to_string(button->height()) + '\n';
    }
    return out;
}

}  // namespace

std::string TStateDump::FolderFromEnvironment() {
    // getenv gives null for an unset variable, which std::string must not be built from; unset and
    // empty thus both come out as empty.
    const char* folder = std::getenv(kVariable);
    return folder != nullptr ? std::string(folder) : std::string();
}

TStateDump::TStateDump(std::string folder, TKDf1& main, TKFPlayer& console, TKara& kara)
    : FFolder(std::move(folder)), FMain(main), FConsole(console), FKara(kara) {
    // Write() puts the number straight after the folder: "/tmp/d" becomes "/tmp/d/", giving
    // "/tmp/d/1.png". An empty name stays empty instead of turning into the root folder.
    if (!FFolder.empty() && FFolder.back() != '/') FFolder += '/';
}

bool TStateDump::Write() {
    // Counted before anything is written, so a failed dump uses up its number and Count() gives
    // the attempts.
    const int n = ++FCount;
    const std::string base = FFolder + std::to_string(n);
    try {
        // Taken before the grab and the PNG encoding, whose duration would otherwise be added to
        // the time; the state below is read a little later.
        const std::int64_t now = MonotonicNs();
        QByteArray png;
        {
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            Grab(FKara).save(&buffer, "PNG");
        }
        WriteBytes(base + ".png", png);
        // The devices the program installed itself: a dump must not make them, or it would
        // hide a program that plays to no device.
        auto* devices = dynamic_cast<TMidiDeviceService*>(&MidiDevices());
        // The cast gives null when another kind of device service is installed; then there is no
        // .cap file.
        if (devices != nullptr && devices->UsingCaptureDevice())
            WriteBytes(base + ".cap", QByteArray::fromStdString(devices->Capture().Text()));

        std::string text;
        auto line = [&text](const std::string& key, const std::string& value) {
            text += key + ' ' + OneLine(value) + '\n';
        };
        TMidiPlayer& player = FConsole.Session().Player();
        const TLyricTimeline& timeline = FKara.Timeline();
        line("time_ns", std::to_string(now));
        line("caption", FMain.windowTitle().toStdString());
        line("started", FMain.Started() ? "1" : "0");
        line("main_visible", FMain.isVisible() ? "1" : "0");
        line("song", FConsole.Session().Song().FileName());
        line("player", StateName(player.State()));
        line("position_ticks", std::to_string(player.GetPosition()));
        line("lyric_channel", std::to_string(FConsole.Session().LyricChannel()));
        line("kara_visible", FKara.isVisible() ? "1" : "0");
        line("kara_caption", FKara.windowTitle().toStdString());
        line("mp3_playing", FMain.Player().Dispatcher().Mp3Playing() ? "1" : "0");
        line("mp3_lyric_ms", std::to_string(FMain.Player().Mp3Lyrics() != nullptr
                                                ? FMain.Player().Mp3Lyrics()->Mp3LyricTime()
                                                : 0));
        // The MP3+CDG song's graphics: the position they show, -1 when none.
        const TCdgView* cdg = FMain.Player().CdgGraphics();
        line("cdg_ms", std::to_string(cdg != nullptr && cdg->Active() ? cdg->Position() : -1));
        line("active_syllable", std::to_string(timeline.ActiveSyllable));
        line("next_syllable", std::to_string(timeline.NextSyllable));
        line("page_start", std::to_string(timeline.PageStart));
        line("scroll_offset", std::to_string(timeline.ScrollOffset));
        // The page's corner within the window; adding it to an element's X and Y makes window
        // coordinates: a page at 10,40 and an element at 5,20 give 15,60.
        const QPoint page = FKara.PaintBox()->mapTo(&FKara, QPoint(0, 0));
        const qreal scale = FKara.devicePixelRatioF();
        line("page", std::to_string(page.x()) + ' ' + std::to_string(page.y()));
        line("scale", std::to_string(scale));
        for (int i = 0; i < timeline.Count(); ++i) {
            const IChain& e = timeline.Chain[static_cast<std::size_t>(i)];
            char fields[160];
            // Seven 32-bit numbers take at most 11 characters each, plus seven blanks and the end
            // mark: 85 bytes, so 160 is enough. The syllable's text, whatever its length, is added
            // outside the buffer.
            std::snprintf(fields, sizeof fields, "%d %d %d %d %d %d %d ", i, e.StartTime, e.EndTime,
                          page.x() + e.X, page.y() + e.Y, FKara.TextWidth(i), FKara.LineHeight());
            line("syllable", fields + FKara.DisplayText(i).toStdString());
        }
        // Where typed keys go: the active window and its widget with the focus.
        const QWidget* focus = QApplication::focusWidget();
        const QWidget* active = QApplication::activeWindow();
        // A "-" stands in for a missing widget, so the line keeps its two fields.
        line("focus", std::string(active != nullptr ? active->metaObject()->className() : "-") + ' ' +
                          (focus != nullptr ? focus->metaObject()->className() : "-"));
        // These come as finished lines; line() would turn their line ends into blanks.
        text += LibraryDumpLines(FMain);
        text += EditorLines(FMain);
        WriteBytes(base + ".txt", QByteArray::fromStdString(text));
        return true;
    } catch (const std::exception& e) {
        // Files of this number written before the failure stay in the folder.
        std::fprintf(stderr, "trovela: dump %d not written: %s\n", n, e.what());
        return false;
    }
}

}  // namespace trovela
