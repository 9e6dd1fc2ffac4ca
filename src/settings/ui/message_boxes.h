#pragma once

#include <QString>

class QWidget;

namespace trovela {

// Answers of the message boxes, as the rest of the program compares them.
enum MessageBoxResult : int { kIdOk = 1, kIdCancel = 2, kIdYes = 6, kIdNo = 7 };

// The window that owns every message box (the main window); boxes are centred on it and
// modal to the application. Without one (or after it is destroyed) boxes have no parent.
void SetMessageBoxOwner(QWidget* owner);
QWidget* MessageBoxOwner();

// The four boxes through which most messages are shown. The caption is fixed and never
// translated; the text comes from a language lookup (with its French default) or is a file
// name, and is always shown as plain text. Each returns the answer: Escape or closing the
// box gives Cancel where there is a Cancel button, No for AskYesNo, OK otherwise.
// User-interface thread only.
int WarningBox(const QString& text);      // "Trovela:  Warning", OK, warning icon
int AskYesNoCancel(const QString& text);  // "Trovela:  Question", Yes No Cancel, question icon
int AskYesNo(const QString& text);        // "Trovela:  Question", Yes No, question icon
int InfoBox(const QString& text);         // "Trovela:  Information", OK, information icon

// The settings reset's own warning, with OK and Cancel; true on OK.
bool ConfirmSettingsReset();

}  // namespace trovela
