/*
 * Builds the karaoke window's control bar and keeps its display up to date. User actions leave as
 * signals, and the panel itself neither plays nor seeks; the owner feeds state back through the
 * setters. The object names given in the constructor are also lookup keys, since ApplyLanguage
 * finds the buttons and menu entries by them. Caption and wallpaper are kept in full and fitted to
 * the panel's size whenever it is resized or painted.
 */
#include "lyrics/ui/control_panel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPalette>
#include <QSignalBlocker>
#include <QSlider>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>

#include "lyrics/ui/lyric_fonts.h"
#include "platform/time_display.h"
#include "settings/ui/ui_text.h"

namespace trovela {

QString PanelTimeText(std::int64_t ms) {
    return QString::fromStdString(FormatTimeDisplay(ms));
}

namespace {

constexpr int kButtonSize = 23;

// The style's icon in the panel's text colour, so it shows on the dark panel.
QIcon PanelIcon(const QIcon& icon, const QColor& color) {
    QPixmap pixmap = icon.pixmap(QSize(16, 16));
    // Without a pixmap there is nothing to tint, and the icon is used as it came.
    if (pixmap.isNull()) return icon;
    QPainter painter(&pixmap);
    // SourceIn keeps the icon's transparency and replaces its colour, so the fill below recolours
    // the shape and not the whole square.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(pixmap.rect(), color);
    // Painting has to end before the pixmap is handed to the icon.
    painter.end();
    return QIcon(pixmap);
}

}  // namespace

TKaraControlPanel::TKaraControlPanel(QWidget* parent, TLyricColor color, bool pinned)
    : QFrame(parent) {
    setObjectName("Panel1");
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, ToQColor(color));
    pal.setColor(QPalette::WindowText, Qt::white);
    pal.setColor(QPalette::ButtonText, Qt::white);
    setPalette(pal);
    QFont small = font();
    // The font is at most 8 points: 10 becomes 8 and 7 stays 7. A font sized in pixels reports -1,
    // for which 9 stands in, giving 8.
    small.setPointSizeF(std::min(small.pointSizeF() > 0 ? small.pointSizeF() : 9.0, 8.0));
    setFont(small);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(2, 1, 2, 1);
    row->setSpacing(1);
    // Buttons appear from left to right in the order they are made, as each one is added to the
    // row here.
    auto button = [this, row](const char* name, const QString& hint) {
        auto* b = new QToolButton(this);
        b->setObjectName(name);
        b->setToolTip(hint);
        b->setAutoRaise(true);
        b->setFixedSize(kButtonSize, kButtonSize);
        b->setIconSize(QSize(16, 16));
        row->addWidget(b);
        return b;
    };
    auto iconButton = [&](const char* name, const QString& hint, QStyle::StandardPixmap icon) {
        QToolButton* b = button(name, hint);
        b->setIcon(PanelIcon(style()->standardIcon(icon, nullptr, b), Qt::white));
        return b;
    };
    auto textButton = [&](const char* name, const QString& hint, const QString& text) {
        QToolButton* b = button(name, hint);
        b->setText(text);
        // Wide enough for the text plus 6 pixels, but never narrower than the icon buttons.
        b->setFixedWidth(std::max(kButtonSize, b->fontMetrics().horizontalAdvance(text) + 6));
        return b;
    };

    auto* juke = textButton("PlayJuke", "Juke-Box", "J");
    auto* previous = iconButton("JukePreviews", UiText("jukeprev", "Chanson précédente"),
                                QStyle::SP_MediaSkipBackward);
    auto* play = iconButton("Play", UiText("play", "Lecture"), QStyle::SP_MediaPlay);
    auto* pause = iconButton("Pause", UiText("pause", "Pause"), QStyle::SP_MediaPause);
    auto* stop = iconButton("Stop", UiText("stop", "Arret"), QStyle::SP_MediaStop);
    auto* next =
        iconButton("JukeNext", UiText("jukenext", "Chanson suivante"), QStyle::SP_MediaSkipForward);
    auto* dirs = iconButton("Directories", "Directories", QStyle::SP_DirOpenIcon);
    auto* midi = textButton("Midi", "Midi", "M");
    auto* piano = textButton("Piano", "Piano", "P");
    FPinButton = textButton("Top", "Top", "T");
    FPinButton->setCheckable(true);
    // Set before the signal is connected below, so the initial state is not reported as a change
    // by the user.
    FPinButton->setChecked(pinned);
    auto* count = textButton("UpDownCount", "up/down Count", "±");
    connect(juke, &QToolButton::clicked, this, &TKaraControlPanel::JukeboxClicked);
    connect(previous, &QToolButton::clicked, this, &TKaraControlPanel::PreviousClicked);
    connect(play, &QToolButton::clicked, this, &TKaraControlPanel::PlayClicked);
    connect(pause, &QToolButton::clicked, this, &TKaraControlPanel::PauseClicked);
    connect(stop, &QToolButton::clicked, this, &TKaraControlPanel::StopClicked);
    connect(next, &QToolButton::clicked, this, &TKaraControlPanel::NextClicked);
    connect(dirs, &QToolButton::clicked, this, &TKaraControlPanel::DirectoriesClicked);
    connect(midi, &QToolButton::clicked, this, &TKaraControlPanel::MidiClicked);
    connect(piano, &QToolButton::clicked, this, &TKaraControlPanel::PianoClicked);
    // Unlike the other buttons this one uses toggled, which also fires when SetPinned changes the
    // state from code.
    connect(FPinButton, &QToolButton::toggled, this, &TKaraControlPanel::PinToggled);
    connect(count, &QToolButton::clicked, this, &TKaraControlPanel::CountDirectionClicked);

    FTrack = new QSlider(Qt::Horizontal, this);
    FTrack->setObjectName("TrackBar1");
    // The position runs from 0 to 200 whatever the song's length; QSlider limits values outside
    // that range.
    FTrack->setRange(0, 200);
    FTrack->setMinimumWidth(40);
    row->addWidget(FTrack, 2);
    // valueChanged covers dragging, clicks and keys alike. It would fire for SetPosition too,
    // which is why that method blocks it.
    connect(FTrack, &QSlider::valueChanged, this, &TKaraControlPanel::PositionMoved);

    // The time fields keep the width of their widest text, so no digit is ever cut.
    auto timeLabel = [this, row](const char* name) {
        auto* l = new QLabel(PanelTimeText(0), this);
        l->setObjectName(name);
        l->setAlignment(Qt::AlignCenter);
        l->setFixedWidth(l->fontMetrics().horizontalAdvance(QStringLiteral("00:00:00.00")) + 6);
        row->addWidget(l);
        return l;
    };
    FTime1 = timeLabel("TimeDisplay1");
    FTime2 = timeLabel("TimeDisplay2");

    // The volume arrows: one above the other, like a spin's.
    auto* arrows = new QWidget(this);
    arrows->setObjectName("Volume");
    arrows->setToolTip("Volume");
    auto* column = new QVBoxLayout(arrows);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The step is captured by value in the click handler, because the handler outlives this
    // constructor.
    auto arrow = [&](const char* name, Qt::ArrowType type, int step) {
        auto* b = new QToolButton(arrows);
        b->setObjectName(name);
        b->setArrowType(type);
        b->setAutoRaise(true);
        b->setFixedSize(14, 11);
        column->addWidget(b);
        connect(b, &QToolButton::clicked, this, [this, step] { emit VolumeNudged(step); });
    };
    arrow("VolumeUp", Qt::UpArrow, 1);
    arrow("VolumeDown", Qt::DownArrow, -1);
    // Holds exactly two arrows of 14 by 11 pixels, one above the other.
    arrows->setFixedSize(14, 22);
    row->addWidget(arrows);

    FLPanel = new QLabel(this);
    FLPanel->setObjectName("LPanel");
    // With the Ignored policy the caption's length has no say in the layout, so a long title
    // cannot widen the panel. The label takes spare width at 3 parts to the slider's 2, and
    // ElideCaption fits the text to it.
    FLPanel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    FLPanel->setMinimumWidth(0);
    row->addWidget(FLPanel, 3);

    FPopup = new QMenu(this);
    FPopup->setObjectName("PopupMenu2");
    auto* colorItem = FPopup->addAction(StripAccelerator(UiText("color", "Couleurs de &Fond")));
    colorItem->setObjectName("Color1");
    connect(colorItem, &QAction::triggered, this, &TKaraControlPanel::ColorRequested);
    auto* wallpaper = FPopup->addAction("Wallpaper");
    wallpaper->setObjectName("Wallpaper1");
    connect(wallpaper, &QAction::triggered, this, &TKaraControlPanel::WallpaperRequested);
    auto* erase = FPopup->addAction(StripAccelerator(UiText("erase", "&Effacer")));
    erase->setObjectName("Erase1");
    connect(erase, &QAction::triggered, this, &TKaraControlPanel::WallpaperEraseRequested);
    // This policy makes Qt send the request as a signal. Its position is relative to the panel,
    // while the menu needs screen coordinates.
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { FPopup->exec(mapToGlobal(pos)); });

    setFixedHeight(kHeight);
    hide();
}

// Repeats the text keys and object names used in the constructor, and the two places must agree: a
// name that is not found is skipped silently and its old text stays. Buttons with fixed texts,
// such as "Directories", are not touched.
void TKaraControlPanel::ApplyLanguage() {
    auto hint = [this](const char* name, const QString& text) {
        if (auto* b = findChild<QToolButton*>(name)) b->setToolTip(text);
    };
    hint("Play", UiText("play", "Lecture"));
    hint("Pause", UiText("pause", "Pause"));
    hint("Stop", UiText("stop", "Arret"));
    hint("JukePreviews", UiText("jukeprev", "Chanson précédente"));
    hint("JukeNext", UiText("jukenext", "Chanson suivante"));
    if (auto* item = FPopup->findChild<QAction*>("Color1"))
        item->setText(StripAccelerator(UiText("color", "Couleurs de &Fond")));
    if (auto* item = FPopup->findChild<QAction*>("Erase1"))
        item->setText(StripAccelerator(UiText("erase", "&Effacer")));
}

void TKaraControlPanel::SetColor(TLyricColor color) {
    // Starts from the current palette, so the white text colours set in the constructor survive.
    QPalette pal = palette();
    pal.setColor(QPalette::Window, ToQColor(color));
    setPalette(pal);
    update();
}

void TKaraControlPanel::SetWallpaper(const QImage& image) {
    // A null image takes the wallpaper away, and the panel colour shows again.
    FWallpaper = image;
    update();
}

void TKaraControlPanel::SetPinned(bool pinned) {
    // When this changes the state it emits PinToggled, just as a click does.
    FPinButton->setChecked(pinned);
}

bool TKaraControlPanel::Pinned() const {
    return FPinButton->isChecked();
}

int TKaraControlPanel::PinHeight() const {
    return FPinButton->height();
}

void TKaraControlPanel::SetCaption(const QString& caption) {
    // The full text is kept because the label holds only the shortened one; a wider panel can then
    // show more of it again. The tooltip gives the whole caption.
    FCaption = caption;
    FLPanel->setToolTip(caption);
    ElideCaption();
}

void TKaraControlPanel::SetTimes(std::int64_t current, std::int64_t total) {
    FTime1->setText(PanelTimeText(current));
    FTime2->setText(PanelTimeText(total));
}

void TKaraControlPanel::SetPosition(int position) {
    // Blocks the slider's signals until the method returns. Otherwise each update of the play
    // position would go out as PositionMoved, as if the user had moved the slider.
    const QSignalBlocker quiet(FTrack);
    FTrack->setValue(position);
}

void TKaraControlPanel::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    // The room for the caption depends on the panel's width, so it is shortened afresh.
    ElideCaption();
}

void TKaraControlPanel::paintEvent(QPaintEvent* event) {
    // Tiles the image over the background colour that Qt has already filled in. The base class
    // paints afterwards, so a frame would lie on top of the wallpaper.
    if (!FWallpaper.isNull()) {
        QPainter painter(this);
        painter.drawTiledPixmap(rect(), QPixmap::fromImage(FWallpaper));
    }
    QFrame::paintEvent(event);
}

void TKaraControlPanel::ElideCaption() {
    // Leaves 2 pixels spare, and stays at 0 when the label has been squeezed to nothing.
    const int room = std::max(0, FLPanel->width() - 2);
    FLPanel->setText(FLPanel->fontMetrics().elidedText(FCaption, Qt::ElideRight, room));
}

}  // namespace trovela
