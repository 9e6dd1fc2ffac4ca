/*
 * Copies the karaoke window's values between the settings record and the live options and
 * timeline, one assignment per field in each direction. The two functions mirror each other, so a
 * new field needs a line in both: without the one in StoreKaraSettings a change is not saved,
 * without the one in ApplyKaraSettings the saved value is overwritten by whatever the window
 * holds. The pairs that are not plain copies are the colours, the font name and the top margin.
 */
#include "lyrics/kara_settings_map.h"

namespace trovela {

namespace {

// The cast and the mask drop the top byte, so a negative setting is handled as well: -1 becomes
// 0xFFFFFF before the conversion.
TLyricColor Rgb(std::int32_t bgr) {
    return BgrToRgb(static_cast<std::uint32_t>(bgr) & 0xFFFFFF);
}

// The masked argument keeps anything above the 24 colour bits out of the conversion.
std::int32_t Bgr(TLyricColor rgb) {
    return static_cast<std::int32_t>(RgbToBgr(rgb & 0xFFFFFF));
}

}  // namespace

// Values are taken over without a range check. Picture flags are copied one by one, so more than
// one can be on for the same picture; SongPictureMode and IdlePictureMode then decide.
void ApplyKaraSettings(const KaraSettings& s, TKaraOptions& o, TLyricTimeline& t) {
    o.SongTile = s.songTile;
    o.IdleTile = s.idleTile;
    o.PictureFolder = s.pictureFolder;
    o.BackColor = Rgb(s.backColor);
    // Each of the four lyric colours is written twice, to the working colour and to UserColors.
    // Both must be set here, because StoreKaraSettings saves from UserColors.
    t.UserColors.Active = t.ActiveColor = Rgb(s.activeColor);
    t.UserColors.Post = t.PostColor = Rgb(s.postColor);
    o.Shadow = s.shadow;
    o.AutoClose = s.autoClose;
    o.Gradient = s.gradient;
    o.VerticalGradient = s.verticalGradient;
    o.SynchroVisible = s.synchro;
    o.BackImage = s.backImage;
    o.BackPath = s.backPath;
    o.DefaultImage = s.defaultImage;
    t.UserColors.Normal = t.Font.Color = Rgb(s.fontColor);
    t.UserColors.SecondVoice = t.SecondVoiceColor = Rgb(s.color2);
    t.Font.Height = s.fontHeight;
    o.FontPitch = s.fontPitch;
    o.FontPixels = s.fontPixels;
    t.Font.Size = s.fontSize;
    t.Font.Bold = s.fontBold;
    t.Font.Italic = s.fontItalic;
    t.Font.Underline = s.fontUnderline;
    t.Font.StrikeOut = s.fontStrikeout;
    // An empty name keeps the font name the timeline already has, and the next store then writes
    // that name into the settings.
    if (!s.fontName.empty()) t.Font.Name = s.fontName;
    // Holds only until the picture margin replaces it further down. With margeTop 20 and
    // imageMargeTop 10 the window starts at 10, and storing it unchanged writes 10 into margeTop.
    o.MargeTop = s.margeTop;
    o.MargeBottom = s.margeBottom;
    o.MargeLeft = s.margeLeft;
    o.MargeRight = s.margeRight;
    o.TriggerTop = s.triggerTop;
    o.TriggerBottom = s.triggerBottom;
    o.Frame = s.frame;
    o.Centered = s.centered;
    o.GradientColor = Rgb(s.gradientColor);
    t.MidiDelay = s.midiDelay;
    o.Mp3Delay = s.mp3Delay;
    o.Pin = s.pinned;
    o.ControlTop = s.controlAtTop;
    o.LyricsFolder = s.lyricsFolder;
    o.BackDelay = s.backDelay;
    o.TitleDelay = s.titleDelay;
    o.Slideshow = s.slideshow;
    o.ChordRow = s.chordRow;
    o.PanelColor = Rgb(s.panelColor);
    o.TextBox = s.textBox;
    o.TextBoxColor = Rgb(s.textBoxColor);
    o.SynchroAtBottom = s.synchroAtBottom;
    o.VideoMargeTop = s.videoMargeTop;
    o.TvMargeTop = s.tvMargeTop;
    o.ImgMargeTop = s.imageMargeTop;
    // The window starts with a picture background's top margin.
    o.MargeTop = s.imageMargeTop;
    o.OneClick = s.oneClick;
    o.PanelWallpaper = s.panelWallpaper;
    o.Smooth = s.smooth;
    o.SongStretch = s.songStretch;
    o.IdleStretch = s.idleStretch;
    o.IdleStretchProportional = s.idleStretchProportional;
    o.SongStretchProportional = s.songStretchProportional;
    o.SmoothScroll = s.smoothScroll;
}

// Fields not assigned here keep what `s` already contains, so pass the record that was loaded
// rather than a fresh one.
void StoreKaraSettings(const TKaraOptions& o, const TLyricTimeline& t, KaraSettings& s) {
    s.songTile = o.SongTile;
    s.idleTile = o.IdleTile;
    s.pictureFolder = o.PictureFolder;
    s.backColor = Bgr(o.BackColor);
    // Reads UserColors instead of the working colours, so a working colour that was changed on its
    // own is not saved.
    s.activeColor = Bgr(t.UserColors.Active);
    s.postColor = Bgr(t.UserColors.Post);
    s.shadow = o.Shadow;
    s.autoClose = o.AutoClose;
    s.gradient = o.Gradient;
    s.verticalGradient = o.VerticalGradient;
    s.synchro = o.SynchroVisible;
    s.backImage = o.BackImage;
    s.backPath = o.BackPath;
    s.defaultImage = o.DefaultImage;
    s.fontColor = Bgr(t.UserColors.Normal);
    s.color2 = Bgr(t.UserColors.SecondVoice);
    s.fontHeight = t.Font.Height;
    s.fontPitch = o.FontPitch;
    s.fontPixels = o.FontPixels;
    s.fontSize = t.Font.Size;
    s.fontBold = t.Font.Bold;
    s.fontItalic = t.Font.Italic;
    s.fontUnderline = t.Font.Underline;
    s.fontStrikeout = t.Font.StrikeOut;
    s.fontName = t.Font.Name;
    // Saves the top margin in use; the separate margins for picture, video and camera are saved
    // from their own fields below.
    s.margeTop = o.MargeTop;
    s.margeBottom = o.MargeBottom;
    s.margeLeft = o.MargeLeft;
    s.margeRight = o.MargeRight;
    s.triggerTop = o.TriggerTop;
    s.triggerBottom = o.TriggerBottom;
    s.frame = o.Frame;
    s.centered = o.Centered;
    s.gradientColor = Bgr(o.GradientColor);
    s.midiDelay = t.MidiDelay;
    s.mp3Delay = o.Mp3Delay;
    s.pinned = o.Pin;
    s.controlAtTop = o.ControlTop;
    s.lyricsFolder = o.LyricsFolder;
    s.backDelay = o.BackDelay;
    s.titleDelay = o.TitleDelay;
    s.slideshow = o.Slideshow;
    s.chordRow = o.ChordRow;
    s.panelColor = Bgr(o.PanelColor);
    s.textBox = o.TextBox;
    s.textBoxColor = Bgr(o.TextBoxColor);
    s.synchroAtBottom = o.SynchroAtBottom;
    s.videoMargeTop = o.VideoMargeTop;
    s.tvMargeTop = o.TvMargeTop;
    s.imageMargeTop = o.ImgMargeTop;
    s.oneClick = o.OneClick;
    s.panelWallpaper = o.PanelWallpaper;
    s.smooth = o.Smooth;
    s.songStretch = o.SongStretch;
    s.idleStretch = o.IdleStretch;
    s.idleStretchProportional = o.IdleStretchProportional;
    s.songStretchProportional = o.SongStretchProportional;
    s.smoothScroll = o.SmoothScroll;
}

}  // namespace trovela
