#pragma once

#include <memory>
#include <string>

#include "mp3/mp3_player.h"

namespace trovela {

// What the windows ask of the built-in MP3 player: the console's MP3 page, the library
// window's transport and its play dispatcher. The program gives the real player through
// TMp3PlayerCommands; the windows hold none until it does (then MP3 songs do not start).
//
// Threads: UI thread only, like the player itself.
class TMp3Commands {
  public:
    virtual ~TMp3Commands() = default;
    virtual bool Load(std::string* error) = 0;
    virtual bool IsLoaded() const = 0;
    virtual void OpenOutput(const std::string& device) = 0;
    virtual void SetPitch(int pitch) = 0;
    // The key (-6 to +6 semitones) and tempo (50 to 150 %) changed apart from each other.
    virtual void SetKey(int semitones) = 0;
    virtual void SetTempo(int percent) = 0;
    virtual void OpenInput(const std::string& path) = 0;
    virtual void CloseInput() = 0;
    virtual void Play() = 0;
    virtual void Pause() = 0;
    virtual void Stop() = 0;
    virtual void Seek(int position, int range) = 0;
    virtual void SetVolume(int balance, int volume, int master) = 0;
    virtual void SetEqualizer(const TEqualizerTable& table) = 0;
    virtual bool Playing() const = 0;
    virtual bool Paused() const = 0;
    virtual void DeliverReports(TXaudioObserver& observer) = 0;
    // The song time heard now, finer than the time-code reports; false when the player
    // cannot tell (the reports are then all there is).
    virtual bool HeardTimeNow(TMp3HeardTime& /*time*/) const { return false; }
};

// The commands over a player of TMp3Player's interface, which it owns (a template so that
// the windows build without the player's library; the program instantiates it with
// TMp3Player).
template <typename Player>
class TMp3PlayerCommands : public TMp3Commands {
  public:
    explicit TMp3PlayerCommands(std::unique_ptr<Player> player)
        : FOwned(std::move(player)), FPlayer(*FOwned) {}
    bool Load(std::string* error) override { return FPlayer.Load(error); }
    bool IsLoaded() const override { return FPlayer.IsLoaded(); }
    void OpenOutput(const std::string& device) override { FPlayer.OpenOutput(device); }
    void SetPitch(int pitch) override { FPlayer.SetPitch(pitch); }
    void SetKey(int semitones) override { FPlayer.SetKey(semitones); }
    void SetTempo(int percent) override { FPlayer.SetTempo(percent); }
    void OpenInput(const std::string& path) override { FPlayer.OpenInput(path); }
    void CloseInput() override { FPlayer.CloseInput(); }
    void Play() override { FPlayer.Play(); }
    void Pause() override { FPlayer.Pause(); }
    void Stop() override { FPlayer.Stop(); }
    void Seek(int position, int range) override { FPlayer.Seek(position, range); }
    void SetVolume(int balance, int volume, int master) override {
        FPlayer.SetVolume(balance, volume, master);
    }
    void SetEqualizer(const TEqualizerTable& table) override { FPlayer.SetEqualizer(table); }
    bool Playing() const override { return FPlayer.Playing(); }
    bool Paused() const override { return FPlayer.Paused(); }
    void DeliverReports(TXaudioObserver& observer) override { FPlayer.DeliverReports(observer); }
    bool HeardTimeNow(TMp3HeardTime& time) const override { return FPlayer.HeardTimeNow(time); }

  private:
    std::unique_ptr<Player> FOwned;
    Player& FPlayer;
};

}  // namespace trovela
