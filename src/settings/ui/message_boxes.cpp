/*
 * Shows the program's modal message boxes and turns the button pressed into a kId answer. The
 * public functions differ in caption, icon, buttons and escape button; Show does the work for them
 * and blocks until the box closes. All boxes share one owner window as parent, set beforehand by
 * SetMessageBoxOwner.
 */
#include "settings/ui/message_boxes.h"

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

namespace trovela {

namespace {

// QPointer turns null when the widget is destroyed, so a box shown after that simply has no
// parent.
QPointer<QWidget>& Owner() {
    static QPointer<QWidget> owner;
    return owner;
}

int Show(const QString& caption, QMessageBox::Icon icon, QMessageBox::StandardButtons buttons,
         QMessageBox::StandardButton escape, const QString& text) {
    QMessageBox box(icon, caption, text, buttons, Owner().data());
    // File names and translated texts are never markup.
    box.setTextFormat(Qt::PlainText);
    // Enter answers Yes where that button is shown, otherwise OK.
    box.setDefaultButton(QMessageBox::StandardButton(
        buttons.testFlag(QMessageBox::Yes) ? QMessageBox::Yes : QMessageBox::Ok));
    // Must be one of the buttons shown, since Escape and the window's close control act through
    // it.
    box.setEscapeButton(escape);
    box.exec();
    // Without a clicked button, standardButton gives NoButton, which takes the default branch.
    switch (box.standardButton(box.clickedButton())) {
        case QMessageBox::Yes:
            return kIdYes;
        case QMessageBox::No:
            return kIdNo;
        case QMessageBox::Cancel:
            return kIdCancel;
        case QMessageBox::Ok:
            return kIdOk;
        default:
            break;
    }
    // Closed some other way: the escape answer.
    switch (escape) {
        case QMessageBox::No:
            return kIdNo;
        case QMessageBox::Cancel:
            return kIdCancel;
        // Covers the boxes whose only button is OK.
        default:
            return kIdOk;
    }
}

}  // namespace

void SetMessageBoxOwner(QWidget* owner) {
    Owner() = owner;
}

QWidget* MessageBoxOwner() {
    return Owner().data();
}

int WarningBox(const QString& text) {
    return Show(QStringLiteral("Trovela:  Warning"), QMessageBox::Warning, QMessageBox::Ok,
                QMessageBox::Ok, text);
}

int AskYesNoCancel(const QString& text) {
    return Show(QStringLiteral("Trovela:  Question"), QMessageBox::Question,
                QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Cancel,
                text);
}

int AskYesNo(const QString& text) {
    return Show(QStringLiteral("Trovela:  Question"), QMessageBox::Question,
                QMessageBox::Yes | QMessageBox::No, QMessageBox::No, text);
}

int InfoBox(const QString& text) {
    return Show(QStringLiteral("Trovela:  Information"), QMessageBox::Information, QMessageBox::Ok,
                QMessageBox::Ok, text);
}

bool ConfirmSettingsReset() {
    // True only for OK; Escape or closing the box counts as Cancel and gives false.
    return Show(QStringLiteral("Revivi  Warning"), QMessageBox::Warning,
                QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel,
                QStringLiteral("The Trovela registries will be reinitialized. You may loose some "
                               "of your settings.     Les registres de Trovela vont etre "
                               "reinitialises. Vous risquez de perdre certains de vos "
                               "parametres")) == kIdOk;
}

}  // namespace trovela
