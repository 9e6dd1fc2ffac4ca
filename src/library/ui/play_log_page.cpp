/*
 * Keeps a log of songs as text lines in a list widget and writes them to a file on request. The
 * widget is the sole store: AddSong appends a finished line, and Lines reads the texts back for
 * Save. The save button runs SaveClicked, which settles the file name before it calls Save.
 */
#include "library/ui/play_log_page.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QListWidget>
#include <QLocale>
#include <QToolButton>
#include <QVBoxLayout>

#include "library/play_log.h"
#include "settings/ui/ui_text.h"

namespace trovela {

QString LogDateTime(const QDateTime& when) {
    const QLocale locale = QLocale::system();
    // The long time format without its time zone, which a log of one evening does not need.
    QString time = locale.timeFormat(QLocale::LongFormat);
    // Taking out the zone letter leaves its blank behind: "HH:mm:ss t" becomes "HH:mm:ss ", which
    // is trimmed below, and a letter in the middle leaves two blanks, merged here into one.
    time.remove(QLatin1Char('t')).replace(QStringLiteral("  "), QStringLiteral(" "));
    return locale.toString(when.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
           locale.toString(when.time(), time.trimmed());
}

TPlayLogPage::TPlayLogPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("PlayLogPage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    auto* row = new QHBoxLayout;
    auto* clear = new QToolButton(this);
    clear->setObjectName(QStringLiteral("ClearLog"));
    clear->setText(UiText("effacer", "Effacer"));
    auto* save = new QToolButton(this);
    save->setObjectName(QStringLiteral("SaveLog"));
    save->setText(UiText("sauver", "Sauver"));
    row->addWidget(clear);
    row->addWidget(save);
    row->addStretch(1);
    layout->addLayout(row);
    FBox = new QListWidget(this);
    FBox->setObjectName(QStringLiteral("LogBox"));
    layout->addWidget(FBox, 1);
    connect(clear, &QToolButton::clicked, this, &TPlayLogPage::Clear);
    connect(save, &QToolButton::clicked, this, &TPlayLogPage::SaveClicked);
}

// The text need not be a path: TPlayControl::ReportProblem passes a problem's text here when it is
// to stay quiet, and that gets a time stamp too.
void TPlayLogPage::AddSong(const std::string& path) {
    const std::string line =
        PlayLogLine(LogDateTime(QDateTime::currentDateTime()).toStdString(), path);
    FBox->addItem(QString::fromStdString(line));
}

std::vector<std::string> TPlayLogPage::Lines() const {
    std::vector<std::string> lines;
    for (int i = 0; i < FBox->count(); ++i) lines.push_back(FBox->item(i)->text().toStdString());
    return lines;
}

void TPlayLogPage::Clear() {
    FBox->clear();
}

bool TPlayLogPage::Save(const QString& path, QString* why) {
    try {
        // A std::exception from the writing ends here as false, so none reaches Qt's event loop
        // through the button's click.
        SavePlayLog(path.toStdString(), Lines());
        return true;
    } catch (const std::exception& e) {
        if (why != nullptr) *why = QString::fromUtf8(e.what());
        return false;
    }
}

void TPlayLogPage::SaveClicked() {
    const QString folder = SaveFolder ? SaveFolder() : QString();
    const QString proposed = folder.isEmpty() ? FLastName : QDir(folder).filePath(FLastName);
    QString path = ChooseSaveFile ? ChooseSaveFile(proposed)
                                  : QFileDialog::getSaveFileName(this, QString(), proposed,
                                                                 QStringLiteral("log (*.txt *.TXT)"));
    if (path.isEmpty()) return;
    // A name typed without a suffix gets one: "evening" becomes "evening.txt", while "evening.log"
    // stays.
    if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".txt");
    // Remembered before the save is tried, so a failed save proposes the same name next time.
    FLastName = QFileInfo(path).fileName();
    QString why;
    if (!Save(path, &why) && ShowError) ShowError(UiText("filnopen", "Ouverture impossible"));
}

}  // namespace trovela
