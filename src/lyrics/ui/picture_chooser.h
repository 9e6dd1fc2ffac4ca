#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

class QCheckBox;
class QFileSystemModel;
class QGroupBox;
class QLabel;
class QListWidget;
class QTreeView;

namespace trovela {

// The picture chooser ("listi"): a folder tree, the pictures of the chosen folder (every
// format the picture loader reads), a preview, the "Randomize" box and the buttons
// "Annuler", "&Appliquer" and "Ok". "&Appliquer" closes with kApplied: the caller applies the
// choice and opens the chooser again. The karaoke window keeps one chooser for the
// slideshow, which uses its folder and its "Randomize" box.
//
// Threads: UI thread only.
class Tlisti : public QDialog {
    Q_OBJECT

  public:
    static constexpr int kApplied = 2;  // result of "&Appliquer" (Accepted is Ok)

    explicit Tlisti(QWidget* parent = nullptr);

    // Opens on `folder` (the program's folder when empty or missing) and lists it.
    void SetFolder(const QString& folder);
    QString Folder() const { return FFolder; }
    // Selects and previews `path` when it is in the list (its folder is listed first).
    void SelectFile(const QString& path);
    // The chosen file (full path), empty when none.
    QString FileName() const;
    // The pictures of the listed folder, full paths in list order.
    QStringList Files() const { return FFiles; }
    bool Randomize() const;
    void SetRandomize(bool on);
    void SetRandomizeEnabled(bool enabled);
    // The preview as shown (tests).
    QLabel* Preview() const { return FPreview; }

  private:
    void FolderChosen(const QModelIndex& index);
    void FileChosen();
    void ShowPreview(const QString& path);

    QFileSystemModel* FModel = nullptr;
    QTreeView* FTree = nullptr;
    QListWidget* FList = nullptr;
    QLabel* FPreview = nullptr;
    QGroupBox* FGroup = nullptr;
    QCheckBox* FRandom = nullptr;
    QString FFolder;
    QStringList FFiles;
};

}  // namespace trovela
