/*
 * Builds the whole program for each test in a temporary folder and drives its Qt events by hand.
 * SetUp prepares folders and process-wide state; a test then calls Start, which creates the
 * program and swaps its prompts for functions that take replies from queues and record texts in
 * vectors. ShowAndList comes after Start and pumps events until the listing and the reader have
 * settled. Main, Panes and the other accessors go through the program pointer, so they too need
 * Start first. Tests fill the queues before triggering an action and read the vectors afterwards.
 */
#pragma once
// The program's window set off screen, with a song folder, the library's questions answered
// by the test and the song-information cache in the test's own folder.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/program.h"
#include "library/library_fixtures.h"
#include "library/ui/directory_panes.h"
#include "library/ui/main_window.h"
#include "library/ui/song_info_reader.h"
#include "library/ui/song_list_model.h"
#include "library/ui/song_list_view.h"
#include "platform/devices/midi_device_service.h"
#include "platform/registry_store.h"
#include "settings/library_settings.h"
#include "settings/language.h"
#include "settings/program_frame.h"
#include "library/ui/splash.h"
#include "settings/ui/message_boxes.h"

namespace trovela::test {

// The condition is tested before the clock, so one that already holds returns true without
// handling an event. The deadline is checked between rounds, so a slow event handler can overrun
// it.
inline bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 10000) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

inline void ProcessEvents(int times = 10) {
    for (int i = 0; i < times; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// A row's texts as the list holds them.
inline std::string Caption(const SongList& list, std::size_t row) {
    return list[row].caption;
}
inline std::string Column(const SongList& list, std::size_t row, std::size_t column) {
    return std::string(list[row].Column(column));
}

class LibraryWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        root = dir.path().toStdString() + "/";
        appDir = root + "app/";
        songs = root + "songs/";
        std::filesystem::create_directories(appDir);
        std::filesystem::create_directories(songs);
        // The background reader keeps its cache here, not in the user's.
        setenv("XDG_CACHE_HOME", (root + "cache").c_str(), 1);
        TMidiDeviceService::Instance().UseCaptureDevice(true);
        SetStartupFile("");
        SetCurrentLocale("");
    }

    // The program goes first because its prompt functions capture this fixture. Left to the
    // destructor, it would outlive messages, answers and the other members declared after it,
    // which are destroyed earlier.
    void TearDown() override { program.reset(); }

    RegistryStore Store(LibrarySettings settings = {}) const {
        RegistryStore store;
        store.SetFilePath(root + "config/registry.reg");
        // Set on the by-value copy: a fade the caller asked for is overridden, but the caller's
        // own settings keep it.
        settings.fade = 0;
        FormSave(true, store, settings);
        return store;
    }

    // Starts the windows with pane 1 on `folder` (the song folder unless given).
    void Start(LibrarySettings settings = {}, std::string folder = {}) {
        if (folder.empty()) folder = songs;
        // A first pane folder already in the settings wins over `folder`: with "/x" there and "/y"
        // passed, the pane gets "/x".
        if (settings.paneFolders[0].empty()) settings.paneFolders[0] = folder;
        program = std::make_unique<TTrovelaProgram>(Store(settings), appDir, nullptr);
        TLibraryPrompts& prompts = Main().Prompts();
        prompts.AskYesNo = [this](const QString& text) { return Answer(text); };
        prompts.AskYesNoCancel = [this](const QString& text) { return Answer(text); };
        prompts.Info = [this](const QString& text) { messages.push_back(text); };
        prompts.Warning = [this](const QString& text) { messages.push_back(text); };
        // Opening and saving draw from one queue, so names must be queued in the order the program
        // asks for them.
        prompts.OpenFile = [this](const QString&, const QString&) { return Next(files); };
        prompts.SaveFile = [this](const QString&, const QString&) { return Next(files); };
        prompts.RunDialog = [this](QDialog& dialog) {
            if (dialogs.empty()) return false;
            // Taken off the queue before it runs, so a dialog opened from within it gets the next
            // entry, not the same one.
            auto run = std::move(dialogs.front());
            dialogs.pop_front();
            return run(dialog);
        };
        // The file really is deleted, and the result is false when there was none; the path is
        // recorded either way.
        prompts.MoveToTrash = [this](const QString& path) {
            trashed.push_back(path);
            return std::filesystem::remove(QFile::encodeName(path).toStdString());
        };
        Main().Links().ShowError = [this](const QString& text) { messages.push_back(text); };
        Main().Links().ShowInfo = [this](const QString& text) { messages.push_back(text); };
    }

    // Shows the window and waits for the first listing and its titles.
    void ShowAndList() {
        Main().show();
        ASSERT_TRUE(WaitUntil([&] { return Panes().CurrentPreset() >= 0 && !Panes().Scanning(); }));
        ASSERT_TRUE(WaitUntil([&] { return Main().Reader().IsIdle(); }));
    }

    bool ReaderDone() {
        return WaitUntil([&] { return Main().Reader().IsIdle(); });
    }

    int Answer(const QString& text) {
        questions.push_back(text);
        // With nothing queued the answer is No; Next alone would give 0.
        return answers.empty() ? kIdNo : Next(answers);
    }

    // An empty queue gives a default value instead of waiting: with one name queued, the second
    // call returns a null QString.
    template <class T>
    static T Next(std::deque<T>& queue) {
        if (queue.empty()) return T{};
        T value = std::move(queue.front());
        queue.pop_front();
        return value;
    }

    TKDf1& Main() { return program->Main(); }
    TDirectoryPanes& Panes() { return Main().Panes(); }
    SongList& Pane(int preset = 0) { return Panes().Rows(preset); }
    TSongListView& PaneView(int preset = 0) { return Panes().ListView(preset); }

    void Kar(const std::string& name, const std::string& title, const std::string& artist) {
        WriteFile(songs + name, KarFile(title, artist));
    }

    QTemporaryDir dir;
    std::string root;
    std::string appDir;
    std::string songs;
    std::unique_ptr<TTrovelaProgram> program;
    std::vector<QString> messages;
    std::vector<QString> questions;
    std::deque<int> answers;
    std::deque<QString> files;
    std::deque<std::function<bool(QDialog&)>> dialogs;
    std::vector<QString> trashed;
};

}  // namespace trovela::test
