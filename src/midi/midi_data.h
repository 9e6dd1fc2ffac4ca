#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "midi/midi_errors.h"
#include "midi/midi_event.h"
#include "midi/midi_track.h"

namespace trovela {

class TMemoryReader;

// One song: the three header words of a Standard MIDI File, its file name and 256 track
// slots. Slots 0-253 hold the file's tracks, slot 254 the chord track and slot 255 the
// synchro track (created empty by every open, filled with lyric markers, never saved).
//
// Threads: opened, changed and saved on the UI thread only; while a song plays the
// sequencer's timer thread reads its tracks.
class TMidiData {
  public:
    static constexpr int kSlots = 256;
    static constexpr int kChordTrack = 254;
    static constexpr int kSynchroTrack = 255;
    // The division a new song starts with, and the one a song of division 0 plays at.
    static constexpr int kDefaultPPQN = 180;

    TMidiData();
    ~TMidiData();
    TMidiData(const TMidiData&) = delete;
    TMidiData& operator=(const TMidiData&) = delete;

    int GetPPQN() const;
    void SetPPQN(int value);
    int GetNoTracks() const;
    void SetNoTracks(int value);
    int GetFileType() const;

    const std::string& FileName() const { return FFileName; }
    void SetFileName(const std::string& name) { FFileName = name; }
    bool Active() const { return FActive; }
    void SetActive(bool value);

    TMidiTrack* GetTrack(int slot) const;
    bool AddNewTrack(int slot);
    void RemoveTrack(int slot);
    void EraseTrack(int slot);
    void ReplacePatch(std::uint8_t channel, std::uint8_t newProgram, std::uint8_t oldProgram);
    void SetHeaderExtra(const std::uint8_t* bytes, int length);
    const std::vector<std::uint8_t>& HeaderExtra() const { return FHeaderExtra; }
    std::string GetShortFileName() const;

    void New();
    void Close();
    // Reads FileName: an RMID file when its extension is ".RMI" or ".RIFF" (any case),
    // else a plain SMF. On failure the song is closed and the error passes on.
    void Open();
    // Writes the song to FileName as a plain SMF, replacing the file atomically.
    void Save();

    // Open and Save without the file: what a file of these bytes would give, and the
    // bytes Save would write.
    void OpenFromBytes(std::span<const std::uint8_t> bytes, bool rmid);
    std::vector<std::uint8_t> SaveToBytes() const;

    void ReadHeader(TMemoryReader& stream);
    void ReadTracks(TMemoryReader& stream);
    void WriteHeader(std::vector<std::uint8_t>& out) const;
    void WriteTracks(std::vector<std::uint8_t>& out) const;

    // True when a file of this name is read as an RMID file.
    static bool IsRmidName(const std::string& fileName);

    bool FModified = false;
    bool FIsRmi = false;
    std::uint16_t FPatchUse[128] = {};      // bit n: channel n uses the program
    std::uint16_t FDrumKeyUse[128] = {};    // bit of the drum channel: the key is played
    std::int16_t FTranspose[16] = {};       // semitones per channel, applied by the writer
    std::int16_t FVelocityOffset[16] = {};  // note-on velocity offset per channel, idem

  private:
    void ReadSong(std::span<const std::uint8_t> smf);
    void CreateMarkerTracks();
    static std::uint16_t FromFileOrder(std::uint16_t v);

    std::string FFileName;
    bool FActive = false;
    std::vector<std::uint8_t> FHeaderExtra;
    // Header words in file byte order (big-endian), converted on access.
    std::uint16_t FFileType;
    std::uint16_t FNoTracks;
    std::uint16_t FDivision;
    std::array<std::unique_ptr<TMidiTrack>, kSlots> FTracks;

    friend class TMidiTrack;
};

}  // namespace trovela
