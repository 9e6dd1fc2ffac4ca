/*
 * Builds the about dialog and runs its scrolling text. The constructor stacks the picture, the
 * version, a fixed-size viewport and the OK button in a column, then starts a timer. Each tick
 * calls ScrollStep, which keeps no state but the label's own position, the value ScrollTop
 * reports.
 */
#include "library/ui/about_box.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "library/ui/splash.h"

namespace trovela {

namespace {

constexpr const char* kAboutText =
    "Trovela\n\n"
    "A karaoke player for MIDI and KAR songs:\n"
    "the lyrics are coloured syllable by syllable\n"
    "in time with the music.\n\n"
    "Un lecteur karaoke pour les chansons\n"
    "MIDI et KAR.\n\n"
    "Built with Qt, FluidSynth and ALSA.\n"
    "Demo song: \"Au clair de la lune\",\n"
    "traditional, public domain.\n\n"
    "Licensed to you as is, without warranty.";

}  // namespace

TAbout::TAbout(QWidget* parent) : QDialog(parent) {
    setObjectName("About");
    setWindowTitle(QStringLiteral("A propos de Trovela"));
    setModal(true);
    auto* column = new QVBoxLayout(this);

    auto* picture = new QLabel(this);
    picture->setObjectName("ProgramIcon");
    picture->setPixmap(TSplash::Picture(true, QSize(269, 90)));
    picture->setAlignment(Qt::AlignCenter);
    column->addWidget(picture);

    FVersion = new QLabel(QStringLiteral("Version %1").arg(QStringLiteral(TROVELA_VERSION)), this);
    FVersion->setObjectName("Version");
    FVersion->setAlignment(Qt::AlignCenter);
    column->addWidget(FVersion);

    FViewport = new QWidget(this);
    FViewport->setObjectName("ScrollBox");
    FViewport->setFixedSize(269, 120);
    column->addWidget(FViewport, 0, Qt::AlignHCenter);
    // The text is a child of the viewport and in no layout, so the viewport clips it and
    // ScrollStep can move it freely.
    FScrollText = new QLabel(QString::fromUtf8(kAboutText), FViewport);
    FScrollText->setObjectName("ScrollText");
    FScrollText->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // The width is fixed before adjustSize, which then has just the height to fit; ScrollStep
    // needs that height to know when the text has left.
    FScrollText->setFixedWidth(FViewport->width());
    FScrollText->adjustSize();
    FScrollText->move(0, FViewport->height());

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName("OKButton");
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    column->addWidget(buttons);

    FTimer.setInterval(kScrollInterval);
    connect(&FTimer, &QTimer::timeout, this, &TAbout::ScrollStep);
    FTimer.start();
}

QString TAbout::VersionLine() const {
    return FVersion->text();
}

int TAbout::ScrollTop() const {
    return FScrollText->y();
}

void TAbout::ScrollStep() {
    int top = FScrollText->y() - 1;
    // With a text 200 pixels high, top -200 is still kept; the next step, -201, puts it back at
    // 120, just below the viewport.
    if (top + FScrollText->height() < 0) top = FViewport->height();
    FScrollText->move(0, top);
}

}  // namespace trovela
