/*
 * Builds a dialog for choosing a picture out of a folder tree, a file list and a preview, tied
 * together by Qt signals. A click in the tree reaches SetFolder, which refills FFiles and the
 * visible list in one order. A change of row reaches ShowPreview with the path that FileName looks
 * up. The current row is the index into FFiles, so the two lists must be changed together.
 */
#include "lyrics/ui/picture_chooser.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImageReader>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

#include "lyrics/background_layout.h"
#include "lyrics/ui/background_painter.h"
#include "settings/ui/ui_text.h"

namespace trovela {

namespace {

// Side of the square preview in pixels, and the limit above which a picture is scaled down.
constexpr int kPreviewSize = 160;

}  // namespace

Tlisti::Tlisti(QWidget* parent) : QDialog(parent) {
    setObjectName("listi");
    setWindowTitle("Trovela");
    setMinimumSize(438, 308);

    FModel = new QFileSystemModel(this);
    FModel->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
    FModel->setRootPath(QDir::rootPath());
    FTree = new QTreeView(this);
    FTree->setObjectName("DirTree");
    FTree->setModel(FModel);
    // Column 0 holds the folder names; the size, type and date columns are hidden.
    for (int c = 1; c < FModel->columnCount(); ++c) FTree->hideColumn(c);
    FTree->header()->hide();
    connect(FTree, &QTreeView::clicked, this, &Tlisti::FolderChosen);

    FList = new QListWidget(this);
    FList->setObjectName("FileList");
    connect(FList, &QListWidget::currentRowChanged, this, &Tlisti::FileChosen);
    connect(FList, &QListWidget::itemDoubleClicked, this, [this] { accept(); });

    FPreview = new QLabel(this);
    FPreview->setObjectName("Preview");
    FPreview->setFixedSize(kPreviewSize, kPreviewSize);
    FPreview->setAlignment(Qt::AlignCenter);
    FPreview->setFrameShape(QFrame::Box);

    FGroup = new QGroupBox(this);
    auto* groupLayout = new QVBoxLayout(FGroup);
    FRandom = new QCheckBox(UiText("random", "Aléatoire"), FGroup);
    FRandom->setObjectName("Randomize");
    groupLayout->addWidget(FRandom);

    auto* cancel = new QPushButton(UiText("cancel", "Annuler"), this);
    cancel->setObjectName("Cancel");
    auto* apply = new QPushButton(UiText("apply", "&Appliquer"), this);
    apply->setObjectName("Apply");
    auto* ok = new QPushButton("Ok", this);
    ok->setObjectName("Ok");
    ok->setDefault(true);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Ends the dialog with 2, which differs from Rejected (0) and Accepted (1), so the result
    // alone tells the three buttons apart.
    connect(apply, &QPushButton::clicked, this, [this] { done(kApplied); });
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto* side = new QVBoxLayout;
    side->addWidget(FPreview);
    side->addWidget(FGroup);
    side->addStretch(1);
    side->addWidget(cancel);
    side->addWidget(apply);
    side->addWidget(ok);
    auto* main = new QHBoxLayout(this);
    main->addWidget(FTree, 3);
    main->addWidget(FList, 3);
    main->addLayout(side);
    resize(620, 360);

    // Comes last because SetFolder uses the model, the tree, the list and the preview made above.
    SetFolder(QString());
}

// A path that names a file instead of a folder also falls back to the program's folder. Afterwards
// no row is current.
void Tlisti::SetFolder(const QString& folder) {
    QString dir = folder;
    if (dir.isEmpty() || !QFileInfo(dir).isDir()) dir = QCoreApplication::applicationDirPath();
    FFolder = QDir(dir).absolutePath();
    const QModelIndex index = FModel->index(FFolder);
    if (index.isValid()) {
        FTree->setCurrentIndex(index);
        FTree->scrollTo(index);
    }
    FFiles.clear();
    for (const std::string& file : ListPictureFiles(FFolder.toStdString(), PictureExtensions()))
        FFiles << QString::fromStdString(file);
    // Clearing a list that has a current row can emit currentRowChanged, which would run
    // FileChosen while FFiles already holds the new folder's paths.
    FList->blockSignals(true);
    FList->clear();
    for (const QString& file : FFiles) FList->addItem(QFileInfo(file).fileName());
    FList->blockSignals(false);
    // The blocked signals did not reach ShowPreview, so the old picture is removed here.
    FPreview->clear();
}

// A path that is not listed gives row -1 and leaves the selection as it is. Otherwise
// setCurrentRow emits currentRowChanged, and that signal draws the preview.
void Tlisti::SelectFile(const QString& path) {
    const QFileInfo info(path);
    if (info.absolutePath() != FFolder) SetFolder(info.absolutePath());
    const int row = static_cast<int>(FFiles.indexOf(info.absoluteFilePath()));
    if (row >= 0) FList->setCurrentRow(row);
}

// The row is -1 when nothing is current; the range check turns that into an empty path.
QString Tlisti::FileName() const {
    const int row = FList->currentRow();
    return row >= 0 && row < FFiles.size() ? FFiles[row] : QString();
}

bool Tlisti::Randomize() const {
    return FRandom->isChecked();
}

void Tlisti::SetRandomize(bool on) {
    FRandom->setChecked(on);
}

// Disabling the box keeps its tick, so Randomize still reports it.
void Tlisti::SetRandomizeEnabled(bool enabled) {
    FRandom->setEnabled(enabled);
}

void Tlisti::FolderChosen(const QModelIndex& index) {
    SetFolder(FModel->filePath(index));
}

void Tlisti::FileChosen() {
    ShowPreview(FileName());
}

void Tlisti::ShowPreview(const QString& path) {
    FPreview->clear();
    if (path.isEmpty()) return;
    QImageReader reader(path);
    // Must be set before read(), so that the orientation stored in a photo is applied.
    reader.setAutoTransform(true);
    const QImage image = reader.read();
    if (image.isNull()) return;  // a picture that cannot be previewed shows nothing
    // Larger pictures are scaled to fit, keeping their proportions.
    const QSize size = image.size().boundedTo(QSize(kPreviewSize, kPreviewSize)) == image.size()
                           ? image.size()
                           : image.size().scaled(kPreviewSize, kPreviewSize, Qt::KeepAspectRatio);
    // A 640 x 480 picture becomes 160 x 120, while a 100 x 80 one keeps its size. The proportions
    // are already settled in `size`, so ignoring them here distorts nothing.
    FPreview->setPixmap(
        QPixmap::fromImage(image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
}

}  // namespace trovela
