// The karaoke window's backgrounds: the song and idle pictures, choosing them, the slideshow
// and the control panel's wallpaper.
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QInputDialog>
#include <QMetaObject>

#include "lyrics/ui/background_painter.h"
#include "lyrics/ui/control_panel.h"
#include "lyrics/ui/karaoke_window.h"
#include "lyrics/ui/picture_chooser.h"
#include "settings/ui/ui_text.h"

namespace trovela {

namespace {

// The song picture path that means "no picture".
const QString kNoPicture = QStringLiteral("0");

}  // namespace

// Takes a fresh snapshot of the buffer size, the paint area and the text band. Each drawing asks
// for it again, so the placement follows a resize of the window.
TBackPage TKara::BackPage() const {
    TBackPage page;
    const QImage& buffer = FPainter.Background();
    page.BufferWidth = buffer.width();
    page.BufferHeight = buffer.height();
    page.PaintWidth = FPaint->width();
    page.PaintHeight = FPaint->height();
    page.Top = FGeometry.Top;
    page.Bottom = FGeometry.Bottom;
    page.Left = FGeometry.Left;
    page.Right = FGeometry.Right;
    return page;
}

// Works out whether the rows behind the text band are uniform, from the picture of the present
// state (song or idle) and where it is placed. Without a picture the rectangle list stays empty
// and the options decide. Both background drawings call it after painting, so the flag matches the
// new page.
void TKara::UpdateBandUniform() {
    const TBackPage page = BackPage();
    const QImage& picture = FPlaying ? FSongPicture->Frame() : FIdlePicture->Frame();
    std::vector<TBackRect> rects;
    if (!picture.isNull())
        rects = FPlaying ? PlaceSongPicture(SongPictureMode(FOptions), FOptions.Centered,
                                            picture.width(), picture.height(), page)
                         : PlaceIdlePicture(IdlePictureMode(FOptions), picture.width(),
                                            picture.height(), page);
    FBandUniform = TextBandRowsUniform(FOptions, !picture.isNull(), rects, page);
    // A video reaching the text band changes it under the text.
    const QRect media = MediaRect();
    // Both edges count as touching. With the band starting at row 300, a video at top 100 and 200
    // rows high ends at row 299 and leaves the flag alone; one row more reaches 300 and clears it.
    if (!media.isEmpty() && media.bottom() >= page.Top && media.top() <= page.Bottom)
        FBandUniform = false;
}

// Shared by the song, idle and slideshow paths: a failure is announced by PictureFailed with its
// reason, so callers only need the result to decide whether to redraw.
bool TKara::LoadPicture(TBackgroundPicture& picture, const QString& path) {
    QString why;
    if (picture.Load(path, &why)) return true;
    emit PictureFailed(path, why);
    return false;
}

// ---------------------------------------------------------------------------------------------
// Song and idle pictures

void TKara::SetSongPicture(const QString& path) {
    // Cleared before the path is looked at, so "0" or a file that fails to load does not leave the
    // last song's picture up. An empty path falls back to the picture chosen in the options.
    FSongPicture->Clear();
    if (path != kNoPicture) {
        const QString file = path.isEmpty() ? QString::fromStdString(FOptions.BackImage) : path;
        if (!file.isEmpty()) LoadPicture(*FSongPicture, file);
    }
    if (FPlaying) DrawSongBackground(true);
}

void TKara::ClearSongPicture() {
    FSongPicture->Clear();
    if (FPlaying) DrawSongBackground(true);
}

QString TKara::SongPicturePath() const {
    return FSongPicture->Path();
}

bool TKara::HasSongPicture() const {
    return !FSongPicture->Empty();
}

void TKara::SetIdlePicture(const QString& path) {
    FIdlePicture->Clear();
    // The option is stored before loading, so it keeps the path even when the file cannot be read.
    FOptions.DefaultImage = path.toStdString();
    if (!path.isEmpty()) LoadPicture(*FIdlePicture, path);
    if (!FPlaying) DrawIdleBackground();
}

bool TKara::HasIdlePicture() const {
    return !FIdlePicture->Empty();
}

// With forced set, the page is drawn even when no song plays; otherwise the call does nothing
// while idle. A call arriving while the painter is still drawing is dropped rather than nested.
void TKara::DrawSongBackground(bool forced) {
    if (!forced && !FPlaying) return;
    if (FPainter.Drawing()) return;
    FDrawingBackground = true;
    const TBackPage page = BackPage();
    FPainter.DrawBackground([&](QImage& buffer) {
        // The namespace is spelled out because the member function of the same name hides the free
        // function that does the painting.
        trovela::DrawSongBackground(buffer, FOptions, FSongPicture->Frame(), page);
        DrawMediaOver(buffer);
    });
    FDrawingBackground = false;
    UpdateBandUniform();
    ComposePage();
    Paint2Paint();
}

void TKara::DrawIdleBackground() {
    // The idle page must not cover a playing song, so callers may call this without checking the
    // state first.
    if (FPlaying || FPainter.Drawing()) return;
    FDrawingBackground = true;
    const TBackPage page = BackPage();
    FPainter.DrawBackground([&](QImage& buffer) {
        trovela::DrawIdleBackground(buffer, FOptions, FIdlePicture->Frame(), page);
        DrawMediaOver(buffer);
    });
    FDrawingBackground = false;
    UpdateBandUniform();
    FPainter.DrawSynchroBackground();
    RefreshLyrics();
    SPaintPaint();
}

// ---------------------------------------------------------------------------------------------
// The picture chooser

int TKara::RunChooser(Tlisti& chooser) {
    // A chooser runner set in FDialogs replaces the modal dialog. It must return the same codes,
    // because the command loops test for Rejected and kApplied.
    if (FDialogs.RunChooser) return FDialogs.RunChooser(chooser);
    return chooser.exec();
}

Tlisti& TKara::SlideshowChooser() {
    // Created on first use and kept, since it carries the slideshow's folder and random setting
    // from one tick to the next. The commands show choosers of their own and copy their settings
    // here.
    if (!FChooser) FChooser = std::make_unique<Tlisti>(this);
    return *FChooser;
}

void TKara::SongPictureCommand() {
    // Each round shows a new chooser. kApplied applies the choice and opens the next one on the
    // picture just taken; any other accepted result applies and ends. Rejected ends at once but
    // does not undo earlier rounds.
    for (;;) {
        Tlisti chooser(this);
        const QString current = QString::fromStdString(FOptions.BackImage);
        // The current picture's own folder comes first; the last folder browsed serves only when
        // no picture is set.
        chooser.SetFolder(current.isEmpty() ? QString::fromStdString(FOptions.PictureFolder)
                                            : QFileInfo(current).absolutePath());
        if (!current.isEmpty()) chooser.SelectFile(current);
        chooser.SetRandomize(SlideshowChooser().Randomize());
        const int result = RunChooser(chooser);
        if (result == QDialog::Rejected) return;
        const QString file = chooser.FileName();
        FOptions.PictureFolder = chooser.Folder().toStdString();
        if (!file.isEmpty()) {
            FOptions.BackImage = file.toStdString();
            FOptions.BackPath = QFileInfo(file).absolutePath().toStdString();
            // While idle this passes false and nothing is drawn: the picture is loaded and waits
            // for a song.
            if (LoadPicture(*FSongPicture, file)) DrawSongBackground(FPlaying);
        }
        FSlideshow.Reset();
        SlideshowChooser().SetRandomize(chooser.Randomize());
        // BackPath changes only when a file was chosen, so accepting without one keeps the
        // slideshow on its former folder.
        SlideshowChooser().SetFolder(QString::fromStdString(FOptions.BackPath));
        if (result != Tlisti::kApplied) return;
    }
}

// Same loop as for the song picture, but random order is disabled because the slideshow never uses
// the idle picture. SetIdlePicture stores the option, loads the file and redraws.
void TKara::IdlePictureCommand() {
    for (;;) {
        Tlisti chooser(this);
        chooser.SetRandomizeEnabled(false);
        const QString current = QString::fromStdString(FOptions.DefaultImage);
        chooser.SetFolder(current.isEmpty() ? QString::fromStdString(FOptions.PictureFolder)
                                            : QFileInfo(current).absolutePath());
        if (!current.isEmpty()) chooser.SelectFile(current);
        const int result = RunChooser(chooser);
        if (result == QDialog::Rejected) return;
        FOptions.PictureFolder = chooser.Folder().toStdString();
        if (!chooser.FileName().isEmpty()) SetIdlePicture(chooser.FileName());
        if (result != Tlisti::kApplied) return;
    }
}

void TKara::EraseSongPictureCommand() {
    FSongPicture->Clear();
    FOptions.BackImage.clear();
    // The folder's own picture, which the song shows, goes from the disk.
    if (!FFolderPicture.isEmpty()) {
        // The path is forgotten after the removal, so a second erase does not touch the disk
        // again.
        QFile::remove(FFolderPicture);
        FFolderPicture.clear();
    }
    // Just one of these two calls draws: the first returns at once when idle, the second is
    // skipped during a song.
    DrawSongBackground(FPlaying);
    if (!FPlaying) DrawIdleBackground();
}

void TKara::EraseIdlePictureCommand() {
    FIdlePicture->Clear();
    FOptions.DefaultImage.clear();
    DrawIdleBackground();
}

void TKara::WallpaperCommand() {
    for (;;) {
        Tlisti chooser(this);
        chooser.SetRandomizeEnabled(false);
        const QString current = QString::fromStdString(FOptions.PanelWallpaper);
        // Without a wallpaper the chooser gets an empty folder, and the folder browsed is not
        // stored: PictureFolder belongs to the song and idle pictures.
        chooser.SetFolder(current.isEmpty() ? QString() : QFileInfo(current).absolutePath());
        if (!current.isEmpty()) chooser.SelectFile(current);
        const int result = RunChooser(chooser);
        if (result == QDialog::Rejected) return;
        if (!chooser.FileName().isEmpty()) {
            FOptions.PanelWallpaper = chooser.FileName().toStdString();
            FPanel->SetWallpaper(QImage(chooser.FileName()));
        }
        if (result != Tlisti::kApplied) return;
    }
}

void TKara::WallpaperEraseCommand() {
    FOptions.PanelWallpaper.clear();
    FPanel->SetWallpaper(QImage());
}

// ---------------------------------------------------------------------------------------------
// Slideshow

void TKara::SlideshowCommand() {
    if (FOptions.Slideshow) {
        FOptions.Slideshow = false;
        FTimer2.stop();
    } else {
        // With no delay set, the user is asked before the timer is armed, so StartSlideshow can
        // use the answer.
        if (FOptions.BackDelay <= 0) SlideshowDelayCommand();
        FOptions.Slideshow = true;
        StartSlideshow();
    }
    Redraw(TKaraRedraw::None);
}

void TKara::SlideshowDelayCommand() {
    // Whole seconds only: a delay of 2500 ms is offered as 2, and accepting that stores 2000.
    const int seconds = FOptions.BackDelay / 1000;
    std::optional<int> chosen;
    if (FDialogs.ChooseSlideshowSeconds) {
        chosen = FDialogs.ChooseSlideshowSeconds(seconds);
    } else {
        bool ok = false;
        const QString title = UiText("backgroundd", "Delai entres images");
        const int value = QInputDialog::getInt(this, title, title, seconds, 0, 300, 1, &ok);
        if (ok) chosen = value;
    }
    // A cancelled dialog leaves both the stored delay and the timer as they were.
    if (!chosen) return;
    FOptions.BackDelay = std::max(0, *chosen) * 1000;
    FTimer2.setInterval(std::max(1, FOptions.BackDelay));
}

void TKara::SetSlideshowDelay(int ms) {
    FOptions.BackDelay = std::max(0, ms);
    // The timer gets at least 1 ms although the option may hold 0, because a zero interval would
    // fire on every pass of the event loop.
    FTimer2.setInterval(std::max(1, FOptions.BackDelay));
}

void TKara::StartSlideshow() {
    // Does nothing unless the slideshow is on and a song plays, so it can be called after any
    // change without checks.
    if (!FOptions.Slideshow || !FPlaying) return;
    FTimer2.setInterval(std::max(1, FOptions.BackDelay));
    FTimer2.start();
}

bool TKara::SlideshowRunning() const {
    return FTimer2.isActive();
}

int TKara::SlideshowInterval() const {
    return FTimer2.interval();
}

void TKara::Timer2Timer() {
    // Stopped here and started again at the end, so the delay counts from the end of this tick and
    // a slow load cannot pile up ticks. A tick skipped for a hidden window still restarts the
    // timer.
    FTimer2.stop();
    if (isVisible() && FOptions.Slideshow && HasSongPicture() && FPlaying) {
        Tlisti& chooser = SlideshowChooser();
        // The files come from the folder of the picture now shown, which may differ from BackPath
        // when the song brought its own.
        chooser.SetFolder(QFileInfo(FSongPicture->Path()).absolutePath());
        const QStringList files = chooser.Files();
        const int count = static_cast<int>(files.size());
        // A negative index means there is nothing to show, and the picture stays.
        const int index = FSlideshow.Pick(count, chooser.Randomize(), FRandom);
        if (index >= 0) {
            // A file that cannot be read is passed over at the next tick.
            if (LoadPicture(*FSongPicture, files[index]))
                QMetaObject::invokeMethod(this, &TKara::OnKaraBackground, Qt::QueuedConnection);
            // Advances whether or not the load succeeded; otherwise an unreadable file would be
            // tried again and again.
            FSlideshow.Advance(count);
        }
    }
    StartSlideshow();
}

void TKara::OnKaraBackground() {
    // WM_KARA_BACKGROUND: the slideshow's new picture.
    DrawSongBackground(false);
    FPainter.DrawSynchroBackground();
    SPaintPaint();
}

}  // namespace trovela
