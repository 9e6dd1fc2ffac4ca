/*
 * Builds a group box around a number edit plus an OK button, and hands each new value to the
 * caller's callback while the dialog is open. OK only closes it, since there is nothing left to
 * apply.
 */
#include "lyrics/ui/delay_dialog.h"

#include <QGroupBox>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace trovela {

TTDelay::TTDelay(const QString& groupTitle, int value, std::function<void(int)> onChange,
                 QWidget* parent)
    : QDialog(parent), FOnChange(std::move(onChange)) {
    setObjectName("TDelay");
    setWindowTitle("Trovela");
    FGroup = new QGroupBox(groupTitle, this);
    FGroup->setObjectName("Delay");
    FEdit = new QSpinBox(FGroup);
    FEdit->setObjectName("Edit1");
    FEdit->setRange(kMinimum, kMaximum);
    // The range is set first, so a starting value outside it is clamped, and the callback is
    // connected later, so this first value is not reported.
    FEdit->setValue(value);
    // A typed number applies as soon as it reads as one; anything else keeps the old value.
    FEdit->setKeyboardTracking(true);
    auto* groupLayout = new QVBoxLayout(FGroup);
    groupLayout->addWidget(FEdit);
    auto* ok = new QPushButton("OK", this);
    ok->setObjectName("BitBtn1");
    ok->setDefault(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(FGroup);
    layout->addWidget(ok);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(FEdit, &QSpinBox::valueChanged, this, [this](int v) {
        if (FOnChange) FOnChange(v);
    });
}

int TTDelay::Value() const {
    return FEdit->value();
}

}  // namespace trovela
