/*
 * Moves KaraSettings between memory and the registry key "Kara" through one visitor template:
 * VisitKara names the values, KaraReader fills the members and KaraWriter stores them. Reading
 * stops at the first gap, so the order of the list decides which members an incomplete key still
 * sets. The writing functions create the key, put their values into the store, then save the file
 * and turn a failed save into false.
 */
#include "settings/karaoke_settings.h"

#include <span>

#include "platform/exception.h"
#include "settings/library_settings.h"
#include "settings/registry_group.h"

namespace trovela {

namespace {

// Channels count from zero: channel 0 gives "outport0" and channel 15 gives "outport15".
std::string PortName(std::size_t channel) {
    return "outport" + std::to_string(channel);
}

// The one list of the group's values, in their order, shared by the reader and the writer so
// that the two can never disagree.
template <typename Visitor>
void VisitKara(KaraSettings& s, Visitor& v) {
    // The order matters to keys already stored. A new name placed in the middle would be missing
    // from them and end the reading there, so the members after it would keep their old values; a
    // name added at the end costs nothing.
    v.Int("PianoTop", s.pianoTop);
    v.Int("PianoLeft", s.pianoLeft);
    v.Int("Top", s.top);
    v.Int("Left", s.left);
    v.Int("Width", s.width);
    v.Int("Height", s.height);
    v.Int("pTop", s.consoleTop);
    v.Int("pLeft", s.consoleLeft);
    v.Int("pWidth", s.consoleWidth);
    v.Int("pHeight", s.consoleHeight);
    v.Bool("Tile", s.songTile);
    v.Bool("DTile", s.idleTile);
    v.Text("Idir", s.pictureFolder);
    v.Int("BackColor", s.backColor);
    v.Int("ActiveColor", s.activeColor);
    v.Int("PostColor", s.postColor);
    v.Bool("Shadow", s.shadow);
    v.Bool("AutoClose", s.autoClose);
    v.Bool("Gradient", s.gradient);
    v.Bool("Orientation", s.verticalGradient);
    v.Bool("Synchro", s.synchro);
    // Stands for seventeen values: the console's choice and one device for each of the sixteen
    // channels.
    v.Ports(s.outport, s.channelPorts);
    v.Text("BackImage", s.backImage);
    v.Text("BackPath", s.backPath);
    v.Text("DefaultImage", s.defaultImage);
    v.Int("FontColor", s.fontColor);
    v.Int("Color2", s.color2);
    v.Int("FontHeight", s.fontHeight);
    v.Int("FontPitch", s.fontPitch);
    v.Int("FontPixels", s.fontPixels);
    v.Int("FontSize", s.fontSize);
    v.Bool("FontBold", s.fontBold);
    v.Bool("FontItalic", s.fontItalic);
    v.Bool("FontUnderline", s.fontUnderline);
    v.Bool("FontStrikeout", s.fontStrikeout);
    v.Text("FontName", s.fontName);
    v.Bool("sinp", s.startPaused);
    v.Int("MargeTop", s.margeTop);
    v.Int("MargeBottom", s.margeBottom);
    v.Int("MargeLeft", s.margeLeft);
    v.Int("MargeRight", s.margeRight);
    v.Int("TriggerTop", s.triggerTop);
    v.Int("TriggerBottom", s.triggerBottom);
    v.Bool("frame", s.frame);
    v.Bool("centered", s.centered);
    v.Int("CGradient", s.gradientColor);
    v.Int("Delay", s.midiDelay);
    v.Int("DelayMp3", s.mp3Delay);
    v.Bool("pin", s.pinned);
    v.Bool("control", s.controlAtTop);
    v.Bool("sysex", s.sendSysex);
    v.Text("initidir", s.lyricsFolder);
    v.Int("backdelay", s.backDelay);
    v.Int("titledelay", s.titleDelay);
    v.Bool("diaporama", s.slideshow);
    v.Int("cbsysex", s.resetKind);
    v.Bool("chord", s.chordRow);
    v.Int("colpane", s.panelColor);
    v.Bool("fondfonte", s.textBox);
    v.Int("fondcolor", s.textBoxColor);
    // The 64 signed bands travel as 64 raw bytes, so the stored form is the array as it lies in
    // memory.
    v.Bytes("equalizer", std::as_writable_bytes(std::span(s.equalizer)));
    v.Bool("activequalizer", s.equalizerActive);
    v.Bool("synchrobar", s.synchroAtBottom);
    v.Int("VidMargeTop", s.videoMargeTop);
    v.Int("TvMargeTop", s.tvMargeTop);
    v.Int("ImgMargeTop", s.imageMargeTop);
    v.Bool("AutoCloseMidi", s.autoCloseConsole);
    v.Bool("OneClick", s.oneClick);
    v.Text("backpanel", s.panelWallpaper);
    v.Int("fader21", s.vocalAmount);
    v.Bool("removevocal", s.vocalRemove);
    v.Int("fader19", s.echoSpeedLevel);
    v.Bool("echo", s.echo);
    v.Int("volv", s.effectGain);
    v.Bool("dsound", s.directSound);
    v.Bool("Smooth", s.smooth);
    v.Bool("Stretch", s.songStretch);
    v.Bool("DStretch", s.idleStretch);
    v.Bool("SStretch", s.idleStretchProportional);
    v.Bool("StretchI", s.songStretchProportional);
    v.Bool("Scroll", s.smoothScroll);
}

// The visitor that fills members. One group_ serves the whole pass, so a gap met in one call makes
// the later calls leave their targets alone.
class KaraReader {
  public:
    explicit KaraReader(const RegistryStore& store)
        : store_(store), group_(store, kKaraKey, MissingText::EndsGroup) {}

    void Int(std::string_view name, std::int32_t& target) { group_.Integer(name, target); }
    void Bool(std::string_view name, bool& target) { group_.Bool(name, target); }
    void Text(std::string_view name, std::string& target) { group_.Text(name, target); }
    void Bytes(std::string_view name, std::span<std::byte> target) {
        group_.Binary(name,
                      std::span(reinterpret_cast<std::uint8_t*>(target.data()), target.size()));
    }
    void Ports(std::int32_t& outport, std::array<std::int32_t, 16>& ports) {
        group_.Integer("outport", outport);
        // The nested reader below starts afresh and knows nothing of a gap in the outer one.
        // Without this return the channels would be read, or set to 0, although the reading had
        // already ended.
        if (!group_.Reading()) return;
        if (outport == -1) outport = 0;
        // The channel devices are a nested group: a gap sets all sixteen to device 0 and the
        // outer reading goes on.
        RegistryGroupReader nested(store_, kKaraKey, MissingText::EndsGroup);
        // The values gather in a local array first, so a gap after outport4 cannot leave five new
        // devices mixed with eleven old ones.
        std::array<std::int32_t, 16> read{};
        for (std::size_t c = 0; c < read.size(); ++c) nested.Integer(PortName(c), read[c]);
        if (nested.Reading())
            ports = read;
        else
            ports.fill(0);
    }

  private:
    const RegistryStore& store_;
    RegistryGroupReader group_;
};

// The visitor that stores members. It offers the same method names as KaraReader, which is all the
// template asks for, but keeps no reading state: each call writes its value whatever came before.
class KaraWriter {
  public:
    explicit KaraWriter(RegistryStore& store) : store_(store) {}

    void Int(std::string_view name, std::int32_t value) {
        store_.WriteInteger(kKaraKey, name, value);
    }
    void Bool(std::string_view name, bool value) { Int(name, value ? 1 : 0); }
    void Text(std::string_view name, const std::string& value) {
        store_.WriteText(kKaraKey, name, value);
    }
    void Bytes(std::string_view name, std::span<std::byte> value) {
        store_.WriteBinary(
            kKaraKey, name,
            std::span(reinterpret_cast<const std::uint8_t*>(value.data()), value.size()));
    }
    // Writes all sixteen names even when the devices are equal, because KaraReader::Ports gives up
    // the whole set when one is missing.
    void Ports(std::int32_t outport, const std::array<std::int32_t, 16>& ports) {
        Int("outport", outport);
        for (std::size_t c = 0; c < ports.size(); ++c) Int(PortName(c), ports[c]);
    }

  private:
    RegistryStore& store_;
};

// Turns only an Exception into false; anything else still reaches the caller. A failed save does
// not take back the values already put into the store.
bool SaveQuietly(RegistryStore& store) {
    try {
        store.Save();
        return true;
    } catch (const Exception&) {
        return false;
    }
}

}  // namespace

void ReadKaraSettings(const RegistryStore& store, KaraSettings& settings) {
    KaraReader reader(store);
    VisitKara(settings, reader);
}

bool WriteKaraSettings(RegistryStore& store, const KaraSettings& settings) {
    store.CreateKey(kKaraKey);
    // VisitKara takes a changeable reference because the reader shares it, hence the copy of the
    // const settings. KaraWriter changes nothing in it.
    KaraSettings copy = settings;
    KaraWriter writer(store);
    VisitKara(copy, writer);
    return SaveQuietly(store);
}

bool WriteChannelPorts(RegistryStore& store, std::int32_t outport,
                       const std::array<std::int32_t, 16>& channelPorts) {
    store.CreateKey(kKaraKey);
    // Uses the same Ports as the full write, so both produce the same seventeen names.
    KaraWriter(store).Ports(outport, channelPorts);
    return SaveQuietly(store);
}

// The name is stored as given and must be spelled as in VisitKara, the only list that
// ReadKaraSettings goes by.
bool WriteKaraInteger(RegistryStore& store, std::string_view name, std::int32_t value) {
    store.CreateKey(kKaraKey);
    store.WriteInteger(kKaraKey, name, value);
    return SaveQuietly(store);
}

bool WriteKaraBinary(RegistryStore& store, std::string_view name, std::span<const std::uint8_t> bytes) {
    store.CreateKey(kKaraKey);
    store.WriteBinary(kKaraKey, name, bytes);
    return SaveQuietly(store);
}

}  // namespace trovela
