#pragma once

#include <QAbstractTableModel>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "rotation/regulars_store.h"
#include "rotation/rotation.h"
#include "rotation/rotation_jukebox.h"
#include "rotation/song_length_reader.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QMimeData;
class QPushButton;
class QSpinBox;
class QSplitter;
class QLabel;
class QTableView;
class QTimer;

namespace trovela {

struct SongRow;
class TSongListView;

// The songs a drag from the song lists carries (their rows), or none.
using TSongsOfDrop = std::function<std::vector<TRotationSong>(const QMimeData*)>;

// A queued song made from a row of a song list: its file, title (the row's caption when it
// has none) and length as far as the row knows it.
TRotationSong SongOfRow(const SongRow& row);

// The rows of the song lists a drag names, found through the lists' models.
std::vector<TRotationSong> SongsOfRowDrag(const QMimeData* data,
                                          const std::vector<TSongListView*>& views);

// The singers in rotation order: name, next song, songs queued, estimated wait, key, state.
class TSingersModel : public QAbstractTableModel {
    Q_OBJECT

  public:
    enum TColumn { kName, kNextSong, kSongs, kWait, kKey, kState, kColumns };

    explicit TSingersModel(TRotation& rotation, QObject* parent = nullptr);

    // Everything again from the rotation (the waits with it).
    void Refresh();
    // The waits only, worked out again and redrawn (the once-a-second count-down while a
    // song plays); the rows stay as they are.
    void RefreshWaits();
    // The column captions in the language in use.
    void ApplyLanguage();
    // The gap between songs and the rest of the song playing, for the waits.
    std::function<std::int64_t()> GapMs;
    std::function<std::int64_t()> RemainingMs;
    TSingerId SingerAt(int row) const;
    int RowOf(TSingerId id) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  private:
    TRotation& FRotation;
    std::vector<TSingerWait> FWaits;
    TSingerId FNext = 0;
    QString FNextWord;
    QStringList FStates;
    QStringList FCaptions;
};

// The queue of one singer: title, length, key and tempo offset (both editable).
class TQueueModel : public QAbstractTableModel {
    Q_OBJECT

  public:
    enum TColumn { kTitle, kLength, kKey, kTempo, kColumns };

    explicit TQueueModel(TRotation& rotation, QObject* parent = nullptr);
    void ShowSinger(TSingerId id);
    TSingerId Singer() const { return FSinger; }
    void Refresh();
    void ApplyLanguage();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

  signals:
    void Edited();

  private:
    const TSinger* Current() const { return FRotation.Find(FSinger); }

    TRotation& FRotation;
    TSingerId FSinger = 0;
    QStringList FCaptions;
};

// The "Singers" page of the main window: the singers of the evening in rotation order with
// the next song and the wait beside each name, the queue of the chosen singer, songs added
// by dropping rows of the song lists (or the lists' menu item), the singer's commands (up,
// down, skip this turn, active, remove), the place of new singers, the regulars, and the
// jukebox's rotation mode.
//
// Threads: UI thread only.
class TSingersPage : public QWidget {
    Q_OBJECT

  public:
    // `regularsFile` is the regulars' SQLite file.
    explicit TSingersPage(std::string regularsFile, QWidget* parent = nullptr);
    ~TSingersPage() override;

    TRotation& Rotation() { return FRotation; }
    TRotationJukebox& Jukebox() { return *FJukebox; }
    TSingersModel& Singers() { return *FSingersModel; }
    TQueueModel& Queue() { return *FQueueModel; }
    QTableView* SingersView() const { return FSingersView; }
    QTableView* QueueView() const { return FQueueView; }

    // How the page reads the songs of a drag; the drop is refused without it.
    TSongsOfDrop SongsOfDrop;
    // The drag formats the page takes (the song lists' rows unless changed).
    QStringList DropFormats;
    // Shows a refusal or an error (a message box by default).
    std::function<void(const QString&)> ShowError;
    // Asks the user to confirm (a question box by default).
    std::function<bool(const QString&)> Confirm;
    // Asks the name of a new singer (an input box by default); empty: cancelled.
    std::function<QString()> AskSingerName;

    // Between songs the one after the next is shown too (the page's check box).
    bool ShowAfterNext() const;

    // The chosen singer (0 when none).
    TSingerId CurrentSinger() const;
    void SelectSinger(TSingerId id);
    // Adds the songs to the singer's queue; a regular is saved with them.
    void AddSongs(TSingerId id, const std::vector<TRotationSong>& songs);
    // A singer by name from the page's name box; the new singer is chosen.
    TSingerId AddSinger(const QString& name);
    // Brings the regular of that name into the rotation (false when there is none, or the
    // file was refused: then the error was shown).
    bool LoadRegular(const QString& name);
    // Saves the singer as a regular (false when the file refused it).
    bool SaveRegular(TSingerId id);
    // Everything drawn again from the rotation.
    void Refresh();
    // A panel of another part (the requests from phones) beside the queue, at the right.
    void AddPanel(QWidget* panel);
    // Captions and hints in the language in use.
    void ApplyLanguage();

    // The evening kept in the regulars' file comes back (at the start); from then on the
    // evening is kept as it changes. A damaged file is shown and left as it is, and the
    // evening is then not kept. Until this is called nothing is kept (nor overwritten).
    void RestoreEvening();
    // Keeps the evening now, when it changed since it was last kept; false when the file
    // refused it (shown once) or the evening is not kept.
    bool SaveEvening();
    bool KeepsEvening() const { return FKeepEvening; }
    // A new evening: the rotation emptied (after the user's confirmation when `ask`), the
    // regulars kept in their file.
    bool NewEvening(bool ask);
    // A singer named by the user (AskSingerName), made and chosen; 0 when cancelled.
    TSingerId AskNewSinger();
    // No song's length waits to be read or applied.
    bool LengthsIdle() const;
    // The songs' lengths read so far go into the rotation.
    void TakeLengths();

  signals:
    // The rotation button: the jukebox plays the rotation, or stops.
    void RotationJukeboxToggled();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void Build();
    void SingerCommand(const std::function<void(TSingerId)>& command);
    void SaveIfRegular(TSingerId id);
    void ShowRegularsMenu();
    void ShowSingerKey();
    void Error(const QString& text);
    // Reads the lengths of the songs that have none, off the UI thread.
    void AskLengths(const std::vector<TRotationSong>& songs);
    void AskMissingLengths();
    void Tick();

    TRotation FRotation;
    std::unique_ptr<TRotationJukebox> FJukebox;
    TRegularsStore FStore;
    TSingersModel* FSingersModel = nullptr;
    TQueueModel* FQueueModel = nullptr;
    QTableView* FSingersView = nullptr;
    QTableView* FQueueView = nullptr;
    QLineEdit* FName = nullptr;
    QComboBox* FPlace = nullptr;
    QSpinBox* FKey = nullptr;
    QSpinBox* FTempo = nullptr;
    QPushButton* FActive = nullptr;
    QPushButton* FRegulars = nullptr;
    QCheckBox* FAfterNext = nullptr;
    QSplitter* FSplitter = nullptr;
    QPushButton* FAdd = nullptr;
    QPushButton* FRotationButton = nullptr;
    QPushButton* FNewEvening = nullptr;
    QLabel* FQueueOf = nullptr;
    QLabel* FKeyLabel = nullptr;
    QLabel* FTempoLabel = nullptr;
    std::vector<std::pair<QPushButton*, std::pair<const char*, const char*>>> FButtons;
    QTimer* FTick = nullptr;
    QTimer* FSave = nullptr;
    bool FKeepEvening = false;
    std::uint64_t FSavedRevision = 0;
    std::unique_ptr<TSongLengthReader> FLengths;
};

}  // namespace trovela
