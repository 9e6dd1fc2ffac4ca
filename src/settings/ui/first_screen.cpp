/*
 * Builds the first-use dialog in its constructor and answers for it once it has closed. The
 * language has two sources: FCompleted, filled by the language box's signal, and FOffered, the
 * suggestion passed in, which counts only after OK. The output is read straight from its combo
 * box.
 */
#include "settings/ui/first_screen.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QScreen>
#include <QLabel>
#include <QPushButton>

#include "settings/ui/language_box.h"

namespace trovela {

namespace {

QLabel* Label(QWidget* parent, const char* name, const char* text, bool highlighted) {
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    label->setObjectName(name);
    if (highlighted) {
        // The output labels stand out, yellow on navy.
        label->setAutoFillBackground(true);
        QPalette palette = label->palette();
        palette.setColor(QPalette::Window, QColor(0x00, 0x00, 0x80));
        palette.setColor(QPalette::WindowText, QColor(0xFF, 0xFF, 0x00));
        label->setPalette(palette);
    }
    return label;
}

}  // namespace

TFirstScreen::TFirstScreen(const std::vector<std::string>& languages,
                           const std::vector<std::string>& outputs, int selectedOutput,
                           const std::string& offered, QWidget* parent)
    : QDialog(parent), FOffered(offered) {
    setObjectName("TFirstScreen");
    setWindowTitle(QStringLiteral("First Use, Premiere utilisation"));
    setModal(true);

    auto* grid = new QGridLayout(this);
    grid->addWidget(Label(this, "Label1", "Choisissez votre langue ", false), 0, 0);
    grid->addWidget(Label(this, "Label2", "Choose your language", false), 1, 0);
    FLocale = new TLanguageBox(this);
    FLocale->SetLanguages(languages);
    // Setting the text from code does not raise the line edit's textEdited signal, so the offer is
    // not recorded as completed.
    if (!offered.empty()) FLocale->setEditText(QString::fromStdString(offered));
    grid->addWidget(FLocale, 0, 1, 2, 1);
    grid->addWidget(Label(this, "Label3", "Choisissez un port de sortie Midi", true), 2, 0);
    grid->addWidget(Label(this, "Label4", "Choose  a midioutput device", true), 3, 0);
    FOutput = new QComboBox(this);
    FOutput->setObjectName("OutputChoice");
    for (const std::string& output : outputs) FOutput->addItem(QString::fromStdString(output));
    const int count = FOutput->count();
    // With three outputs, -1 or 3 selects index 2; an empty list gives -1, which means no
    // selection.
    FOutput->setCurrentIndex(selectedOutput >= 0 && selectedOutput < count ? selectedOutput
                                                                           : count - 1);
    grid->addWidget(FOutput, 2, 1, 2, 1);
    FOk = new QPushButton(QStringLiteral("OK"), this);
    FOk->setObjectName("BitBtn1");
    FOk->setDefault(true);
    grid->addWidget(FOk, 4, 1, Qt::AlignRight);
    connect(FOk, &QPushButton::clicked, this, &QDialog::accept);
    // Each completion replaces the one before; later text that matches no entry leaves the last
    // one in place.
    connect(FLocale, &TLanguageBox::Completed, this,
            [this](const QString& language) { FCompleted = language.toStdString(); });

    // A fixed dialog; its design size grows only when the fonts need more.
    const QSize design(346, 145);
    // Has to follow the filling of the grid, because sizeHint is worked out from the widgets in
    // it; the centring below in turn needs the final size.
    setFixedSize(sizeHint().expandedTo(design));
    // Centred on the screen: at the first start the main window is not placed yet.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

std::string TFirstScreen::ChosenLanguage() const {
    // A completed language counts even when the dialog was cancelled.
    if (!FCompleted.empty()) return FCompleted;
    return result() == QDialog::Accepted ? FOffered : std::string();
}

int TFirstScreen::ChosenOutput() const {
    // An index into the list passed to the constructor, or -1 when that list was empty.
    return FOutput->currentIndex();
}

}  // namespace trovela
