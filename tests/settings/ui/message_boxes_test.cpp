/*
 * Opens the real message boxes and checks how they look and what they return. A box function
 * blocks in its own event loop until the box closes, so each test first arms a timer with
 * AnswerNextBox, then calls the function: the timer fires inside that loop, copies the box into a
 * Seen and presses a button or Escape. One call of AnswerNextBox serves one box, so it is repeated
 * before the next. The owner widget set for the boxes is state shared by all of them. A
 * QApplication must exist.
 */
#include "settings/ui/message_boxes.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <utility>

namespace trovela {
namespace {

// What a box looked like when it was shown.
struct Seen {
    QString caption;
    QString text;
    Qt::TextFormat format = Qt::AutoText;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    // Kept for comparison only and not to be dereferenced: the widget may be gone by the time a
    // test looks at it.
    QWidget* parent = nullptr;
};

// Waits for the modal box, records it, then answers it with `answer`.
void AnswerNextBox(Seen& seen, std::function<void(QMessageBox*)> answer) {
    // On the heap because it must outlive this function, which returns before the box is opened.
    auto* timer = new QTimer;
    timer->setInterval(5);
    // `seen` is captured by reference and must live until the box has been answered; the answer is
    // copied.
    QObject::connect(timer, &QTimer::timeout, [timer, &seen, answer] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // No message box is up yet: the timer keeps running and looks again 5 ms later.
        if (box == nullptr) return;
        // Stopped before answering, so that a later tick cannot answer the next box as well. The
        // deletion is deferred because this code still runs inside the timer's own signal.
        timer->stop();
        timer->deleteLater();
        // Everything is copied before the answer, since the answer closes the box and its function
        // may then destroy it.
        seen.caption = box->windowTitle();
        seen.text = box->text();
        seen.format = box->textFormat();
        seen.icon = box->icon();
        seen.buttons = box->standardButtons();
        seen.defaultButton = box->standardButton(box->defaultButton());
        seen.parent = box->parentWidget();
        answer(box);
    });
    timer->start();
}

// The box must have the button asked for: button() returns null for one it lacks.
std::function<void(QMessageBox*)> Click(QMessageBox::StandardButton which) {
    return [which](QMessageBox* box) { box->button(which)->click(); };
}

// Sending the event straight to the box works whether or not it has the keyboard focus, and is
// finished when sendEvent returns, so the event can live on the stack.
void PressEscape(QMessageBox* box) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(box, &press);
}

using BoxFunction = int (*)(const QString&);

TEST(MessageBoxes, EachBoxHasItsCaptionButtonsAndIcon) {
    struct Case {
        BoxFunction show;
        const char* caption;
        QMessageBox::StandardButtons buttons;
        QMessageBox::Icon icon;
        QMessageBox::StandardButton defaultButton;
    };
    const Case cases[] = {
        {WarningBox, "Trovela:  Warning", QMessageBox::Ok, QMessageBox::Warning, QMessageBox::Ok},
        {AskYesNoCancel, "Trovela:  Question",
         QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Question,
         QMessageBox::Yes},
        {AskYesNo, "Trovela:  Question", QMessageBox::Yes | QMessageBox::No, QMessageBox::Question,
         QMessageBox::Yes},
        {InfoBox, "Trovela:  Information", QMessageBox::Ok, QMessageBox::Information,
         QMessageBox::Ok},
    };
    for (const Case& c : cases) {
        Seen seen;
        // Armed before the box is shown, because show does not return until something closes the
        // box.
        AnswerNextBox(seen, [](QMessageBox* box) { box->defaultButton()->click(); });
        c.show(QStringLiteral("Fichier inexistant"));
        EXPECT_EQ(seen.caption, QString::fromUtf8(c.caption));  // two blanks after the colon
        EXPECT_EQ(seen.text, QStringLiteral("Fichier inexistant"));
        EXPECT_EQ(seen.buttons, c.buttons) << c.caption;
        EXPECT_EQ(seen.icon, c.icon) << c.caption;
        EXPECT_EQ(seen.defaultButton, c.defaultButton) << c.caption;
    }
}

// The results are the classic Windows identifiers: OK 1, Cancel 2, Yes 6, No 7. Qt numbers its
// standard buttons differently (its Ok is 1024), so the functions have to translate the button and
// cannot return Qt's value.
TEST(MessageBoxes, TheAnswersAreTheStandardIdentifiers) {
    struct Case {
        BoxFunction show;
        std::function<void(QMessageBox*)> answer;
        int expected;
    };
    const Case cases[] = {
        {WarningBox, Click(QMessageBox::Ok), 1},
        {WarningBox, PressEscape, 1},  // a box with only OK answers OK however it closes
        {InfoBox, Click(QMessageBox::Ok), 1},
        {AskYesNoCancel, Click(QMessageBox::Yes), 6},
        {AskYesNoCancel, Click(QMessageBox::No), 7},
        {AskYesNoCancel, Click(QMessageBox::Cancel), 2},
        {AskYesNoCancel, PressEscape, 2},
        {AskYesNo, Click(QMessageBox::Yes), 6},
        {AskYesNo, Click(QMessageBox::No), 7},
        {AskYesNo, PressEscape, 7},  // no Cancel button: Escape is No
    };
    for (const Case& c : cases) {
        Seen seen;
        AnswerNextBox(seen, c.answer);
        // The expected number serves as the box's text; the returned value is what is compared.
        EXPECT_EQ(c.show(QStringLiteral("%1").arg(c.expected)), c.expected)
            << seen.caption.toStdString();
    }
}

// Qt guesses the format of a text by default and would render this name in bold without its tags.
// text() returns the raw string either way, so the check of the format is the one that proves how
// it is displayed.
TEST(MessageBoxes, AFileNameThatLooksLikeMarkupIsShownAsItIs) {
    Seen seen;
    AnswerNextBox(seen, Click(QMessageBox::Ok));
    InfoBox(QStringLiteral("<b>song</b>.kar"));
    EXPECT_EQ(seen.format, Qt::PlainText);
    EXPECT_EQ(seen.text, QStringLiteral("<b>song</b>.kar"));
}

TEST(MessageBoxes, BoxesBelongToTheOwnerWhileItLives) {
    auto owner = std::make_unique<QWidget>();
    SetMessageBoxOwner(owner.get());
    Seen seen;
    AnswerNextBox(seen, Click(QMessageBox::Ok));
    WarningBox(QStringLiteral("x"));
    EXPECT_EQ(seen.parent, owner.get());

    owner.reset();  // the main window is gone: boxes still show, without a parent
    // Nobody has cleared the owner by hand: the stored pointer has to notice the widget's
    // destruction itself. This also leaves no owner behind for the tests that follow.
    EXPECT_EQ(MessageBoxOwner(), nullptr);
    AnswerNextBox(seen, Click(QMessageBox::Ok));
    EXPECT_EQ(WarningBox(QStringLiteral("x")), kIdOk);
    // seen.parent held the old widget's address until this second box overwrote it, so null proves
    // that the box was recorded anew.
    EXPECT_EQ(seen.parent, nullptr);
}

// Only OK confirms; Cancel and Escape both give false. The caption has its own wording, unlike
// that of the other boxes.
TEST(MessageBoxes, TheSettingsResetAsksWithItsOwnWarning) {
    for (auto [button, expected] :
         {std::pair{QMessageBox::Ok, true}, {QMessageBox::Cancel, false}}) {
        Seen seen;
        AnswerNextBox(seen, Click(button));
        EXPECT_EQ(ConfirmSettingsReset(), expected);
        EXPECT_EQ(seen.caption, QStringLiteral("Revivi  Warning"));
        EXPECT_EQ(seen.buttons, QMessageBox::Ok | QMessageBox::Cancel);
        EXPECT_EQ(seen.icon, QMessageBox::Warning);
        // The start and the end of the text are checked, which leaves the part between them free.
        EXPECT_TRUE(
            seen.text.startsWith(QStringLiteral("The Trovela registries will be reinitialized.")));
        EXPECT_TRUE(
            seen.text.endsWith(QStringLiteral("Vous risquez de perdre certains de vos "
                                              "parametres")));
    }
    Seen seen;
    AnswerNextBox(seen, PressEscape);
    EXPECT_FALSE(ConfirmSettingsReset());
}

}  // namespace
}  // namespace trovela
