#pragma once

#include <QGroupBox>
#include <functional>
#include <string>
#include <vector>

#include "requests/request_options.h"

class QCheckBox;
class QLabel;
class QListWidget;
class QSpinBox;

namespace trovela {

// The options of requests from phones, as a group of the options dialog: on/off, port, the
// code, requests per minute per phone, accept directly, the invite between songs, and which
// song folders and catalogues the phones may search. Like the dialog's other controls, each
// change is handed to the holder at once (`Apply`), which stores it and starts, stops or
// restarts the server; every show sets the controls from the holder (`Current`) first.
//
// Threads: UI thread only.
class TRequestOptionsGroup : public QGroupBox {
    Q_OBJECT

  public:
    explicit TRequestOptionsGroup(QWidget* parent = nullptr);

    std::function<TRequestOptions()> Current;
    std::function<void(const TRequestOptions&)> Apply;
    // The folders and catalogues that can be published (the song panes' folders and the
    // catalogue list's files); those already published are offered too.
    std::function<std::vector<std::string>()> Folders;
    std::function<std::vector<std::string>()> Catalogues;

    // Sets the controls from the holder without handing anything back.
    void Refresh();
    // The texts from the language in use.
    void ApplyLanguage();
    // The options as the controls show them.
    TRequestOptions Shown() const;
    // Why the server could not do what the options ask (a port taken); empty hides the line.
    void ShowProblem(const QString& text);
    QString Problem() const;

    QCheckBox* EnabledBox() const { return FEnabled; }
    QSpinBox* PortBox() const { return FPort; }
    QCheckBox* CodeBox() const { return FCode; }
    QSpinBox* RateBox() const { return FRate; }
    QCheckBox* DirectlyBox() const { return FDirectly; }
    QCheckBox* InviteBox() const { return FInvite; }
    QListWidget* Published() const { return FPublished; }

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void Changed();

    bool FRefreshing = false;
    QCheckBox* FEnabled = nullptr;
    QLabel* FPortLabel = nullptr;
    QSpinBox* FPort = nullptr;
    QCheckBox* FCode = nullptr;
    QLabel* FRateLabel = nullptr;
    QSpinBox* FRate = nullptr;
    QCheckBox* FDirectly = nullptr;
    QCheckBox* FInvite = nullptr;
    QLabel* FPublishedLabel = nullptr;
    QListWidget* FPublished = nullptr;
    QLabel* FProblem = nullptr;
};

}  // namespace trovela
