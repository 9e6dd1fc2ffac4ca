/*
 * Presents the request options as controls and hands the complete set to the holder whenever the
 * user changes one. Refresh carries options from `Current` into the controls, Shown reads them
 * back out, and Changed joins the two ends by passing Shown to `Apply`. Both directions share the
 * FRefreshing flag, which keeps values set by Refresh from being taken for the user's changes. The
 * four callbacks may be left unset: Refresh then shows default options or offers fewer paths, and
 * Changed does nothing.
 */
#include "requests/ui/request_options_group.h"

#include <QCheckBox>
#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QSpinBox>
#include <algorithm>

#include "settings/ui/ui_text.h"

namespace trovela {

namespace {

// Item data: the path's bytes and whether it is a catalogue.
constexpr int kPathRole = Qt::UserRole;
constexpr int kCatalogueRole = Qt::UserRole + 1;

// For display only. Decoding a file name may lose bytes that do not fit the encoding, so the item
// keeps the original bytes under kPathRole.
QString FileText(const std::string& bytes) {
    return QFile::decodeName(QByteArray::fromStdString(bytes));
}

template <typename T>
T* Named(T* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

}  // namespace

TRequestOptionsGroup::TRequestOptionsGroup(QWidget* parent) : QGroupBox(parent) {
    setObjectName(QStringLiteral("RequestsOption"));
    auto* grid = new QGridLayout(this);
    FEnabled = Named(new QCheckBox(this), "RequestsOn");
    grid->addWidget(FEnabled, 0, 0, 1, 2);
    FPortLabel = Named(new QLabel(this), "RequestsPortLabel");
    FPort = Named(new QSpinBox(this), "RequestsPort");
    FPort->setRange(kRequestPortMin, kRequestPortMax);
    // A port is applied when typed out, not at each digit (each would restart the server).
    FPort->setKeyboardTracking(false);
    grid->addWidget(FPortLabel, 1, 0);
    grid->addWidget(FPort, 1, 1);
    FCode = Named(new QCheckBox(this), "RequestsCode");
    grid->addWidget(FCode, 2, 0, 1, 2);
    FRateLabel = Named(new QLabel(this), "RequestsRateLabel");
    FRateLabel->setWordWrap(true);
    FRate = Named(new QSpinBox(this), "RequestsRate");
    FRate->setRange(kRequestsPerMinuteMin, kRequestsPerMinuteMax);
    FRate->setKeyboardTracking(false);
    grid->addWidget(FRateLabel, 3, 0);
    grid->addWidget(FRate, 3, 1);
    FDirectly = Named(new QCheckBox(this), "RequestsDirectly");
    grid->addWidget(FDirectly, 4, 0, 1, 2);
    FInvite = Named(new QCheckBox(this), "RequestsInvite");
    grid->addWidget(FInvite, 5, 0, 1, 2);
    FPublishedLabel = Named(new QLabel(this), "RequestsPublishedLabel");
    FPublishedLabel->setWordWrap(true);
    grid->addWidget(FPublishedLabel, 6, 0, 1, 2);
    FPublished = Named(new QListWidget(this), "RequestsPublished");
    FPublished->setTextElideMode(Qt::ElideMiddle);
    FPublished->setMinimumHeight(FPublished->fontMetrics().height() * 6);
    grid->addWidget(FPublished, 7, 0, 1, 2);
    FProblem = Named(new QLabel(this), "RequestsProblem");
    FProblem->setWordWrap(true);
    FProblem->setStyleSheet(QStringLiteral("color: #a00000"));
    FProblem->hide();
    grid->addWidget(FProblem, 8, 0, 1, 2);
    // Spare height goes to row 7, the list of published paths.
    grid->setRowStretch(7, 1);
    grid->setColumnStretch(0, 1);

    for (QCheckBox* box : {FEnabled, FCode, FDirectly, FInvite})
        connect(box, &QCheckBox::toggled, this, &TRequestOptionsGroup::Changed);
    for (QSpinBox* box : {FPort, FRate})
        connect(box, &QSpinBox::valueChanged, this, &TRequestOptionsGroup::Changed);
    // Fires for any change of an item's data, not just its tick, so filling the list in Refresh
    // triggers it many times; FRefreshing silences those calls.
    connect(FPublished, &QListWidget::itemChanged, this, &TRequestOptionsGroup::Changed);
    ApplyLanguage();
}

// Takes the options afresh at every show, since they may have changed elsewhere while the group
// was hidden.
void TRequestOptionsGroup::showEvent(QShowEvent* event) {
    Refresh();
    QGroupBox::showEvent(event);
}

void TRequestOptionsGroup::Refresh() {
    const TRequestOptions o = Current ? Current() : TRequestOptions{};
    // Without the flag, the first control to change would call Apply with its new value and the
    // old values of all the controls not yet set, overwriting the holder's options with a mixture.
    FRefreshing = true;
    FEnabled->setChecked(o.enabled);
    // The spin box limits the value to its range, so a port outside it shows as the nearest limit,
    // and Shown returns that limit.
    FPort->setValue(o.port);
    FCode->setChecked(o.codeRequired);
    FRate->setValue(o.perMinute);
    FDirectly->setChecked(o.acceptDirectly);
    FInvite->setChecked(o.showInvite);
    FPublished->clear();
    // Lists the available paths, then any chosen ones missing from them, so that a published path
    // stays visible and can be unticked. With A and B available and B and C chosen, the list shows
    // A unticked, then B and C ticked. `all` is taken by value because it is extended here.
    auto offer = [this](std::vector<std::string> all, const std::vector<std::string>& chosen,
                        bool catalogue) {
        for (const std::string& path : chosen)
            if (std::find(all.begin(), all.end(), path) == all.end()) all.push_back(path);
        for (const std::string& path : all) {
            if (path.empty()) continue;
            auto* item = new QListWidgetItem(FileText(path), FPublished);
            item->setToolTip(FileText(path));
            item->setData(kPathRole, QByteArray::fromStdString(path));
            item->setData(kCatalogueRole, catalogue);
            // Items can be ticked but not selected or edited.
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
            const bool on = std::find(chosen.begin(), chosen.end(), path) != chosen.end();
            item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
        }
    };
    offer(Folders ? Folders() : std::vector<std::string>{}, o.folders, false);
    offer(Catalogues ? Catalogues() : std::vector<std::string>{}, o.catalogues, true);
    // Cleared only once both kinds of paths are listed, as adding items fires itemChanged too.
    FRefreshing = false;
}

// Starts from default options and fills in what the controls hold. Ticked paths come back as their
// original bytes in list order, and kCatalogueRole decides whether each goes to the catalogues or
// the folders.
TRequestOptions TRequestOptionsGroup::Shown() const {
    TRequestOptions o;
    o.enabled = FEnabled->isChecked();
    o.port = FPort->value();
    o.codeRequired = FCode->isChecked();
    o.perMinute = FRate->value();
    o.acceptDirectly = FDirectly->isChecked();
    o.showInvite = FInvite->isChecked();
    for (int i = 0; i < FPublished->count(); ++i) {
        const QListWidgetItem* item = FPublished->item(i);
        if (item->checkState() != Qt::Checked) continue;
        std::string path = item->data(kPathRole).toByteArray().toStdString();
        (item->data(kCatalogueRole).toBool() ? o.catalogues : o.folders).push_back(std::move(path));
    }
    return o;
}

void TRequestOptionsGroup::ShowProblem(const QString& text) {
    FProblem->setText(text);
    FProblem->setVisible(!text.isEmpty());
}

QString TRequestOptionsGroup::Problem() const {
    return FProblem->text();
}

// Hands over the whole set of options, not just the one that changed.
void TRequestOptionsGroup::Changed() {
    if (FRefreshing || !Apply) return;
    Apply(Shown());
}

// Changing captions fires none of the signals connected to Changed, so no FRefreshing guard is
// needed. The listed paths are not translated and stay as they are.
void TRequestOptionsGroup::ApplyLanguage() {
    setTitle(UiText("requests", "Requêtes des téléphones"));
    FEnabled->setText(UiText("requestson", "&Accepter les requêtes du réseau local"));
    FPortLabel->setText(UiText("requestsport", "Port"));
    FCode->setText(UiText("requestscode", "Code à 4 chiffres exigé"));
    FRateLabel->setText(UiText("requestsrate", "Requêtes par minute et par téléphone"));
    FDirectly->setText(UiText("requestsdirectly", "Accepter directement"));
    FInvite->setText(UiText("requestsinvite", "Adresse et code QR entre les chansons"));
    FPublishedLabel->setText(
        UiText("requestspublished",
               "Répertoires et catalogues publiés (aucun coché : ceux des quatre volets)"));
}

}  // namespace trovela
