#pragma once

#include <QString>
#include <functional>

class QDialog;
class QWidget;

namespace trovela {

// The questions, boxes and file choices of the library window, in one place so that tests can
// answer them. Each hook left empty does what the desktop does: the message boxes of
// message_boxes.h, Qt's file dialogs, the modal dialog itself, the desktop's trash. UI thread.
struct TLibraryPrompts {
    std::function<int(const QString& text)> AskYesNo;        // kIdYes / kIdNo
    std::function<int(const QString& text)> AskYesNoCancel;  // kIdYes / kIdNo / kIdCancel
    std::function<void(const QString& text)> Info;
    std::function<void(const QString& text)> Warning;
    // A file to open or to save under (empty: cancelled).
    std::function<QString(const QString& folder, const QString& filter)> OpenFile;
    std::function<QString(const QString& proposed, const QString& filter)> SaveFile;
    // Runs a modal dialog that is filled and set up; true when it closed with OK.
    std::function<bool(QDialog& dialog)> RunDialog;
    // Moves a file to the desktop's trash; true when it went.
    std::function<bool(const QString& path)> MoveToTrash;

    int DoAskYesNo(const QString& text) const;
    int DoAskYesNoCancel(const QString& text) const;
    void DoInfo(const QString& text) const;
    void DoWarning(const QString& text) const;
    QString DoOpenFile(QWidget* parent, const QString& folder, const QString& filter) const;
    QString DoSaveFile(QWidget* parent, const QString& proposed, const QString& filter) const;
    bool DoRunDialog(QDialog& dialog) const;
    bool DoMoveToTrash(const QString& path) const;
};

}  // namespace trovela
