/*
 * Keeps each media mode's share of the window height and works out the rectangles for camera,
 * video and still pictures. SwitchMediaMode ties the first part together: it stores the outgoing
 * mode's share through MediaShare and PictureAreaShare, then loads the incoming one into the top
 * margin. The placement functions are pure arithmetic on pixel sizes and return an empty rectangle
 * when there is no room.
 */
#include "lyrics/media_background.h"

#include <algorithm>
#include <cstdint>

namespace trovela {

int* MediaShare(TKaraOptions& options, TMediaMode mode) {
    switch (mode) {
        case TMediaMode::Tv:
            return &options.TvMargeTop;
        case TMediaMode::Video:
            return &options.VideoMargeTop;
        case TMediaMode::Img:
            return &options.ImgMargeTop;
        case TMediaMode::None:
            break;
    }
    return nullptr;
}

int PictureAreaShare(int pictureHeight, int clientHeight) {
    if (clientHeight <= 0) return 0;
    const std::int64_t scaled = static_cast<std::int64_t>(std::max(0, pictureHeight)) * 100;
    // Adding half the divisor before dividing rounds to nearest: 400 of 600 gives 80600 / 1200 =
    // 67.
    return static_cast<int>((scaled * 2 + clientHeight) / (2 * static_cast<std::int64_t>(clientHeight)));
}

TMediaMode SwitchMediaMode(TKaraOptions& options, TMediaMode target, bool entered,
                           int pictureHeight, int clientHeight) {
    // This must run while MediaMode still names the mode being left. A client height of 0 is
    // skipped, since its share of 0 would overwrite the stored one.
    if (int* share = MediaShare(options, options.MediaMode); share != nullptr && clientHeight > 0)
        *share = PictureAreaShare(pictureHeight, clientHeight);
    options.MediaMode = TMediaMode::None;
    if (!entered || target == TMediaMode::None) return options.MediaMode;
    options.MediaMode = target;
    // A share saved by hand may be anything: the top margin keeps the page on screen.
    if (const int* share = MediaShare(options, target); share != nullptr)
        options.MargeTop = std::clamp(*share, 0, 100);
    return options.MediaMode;
}

TBackRect PlaceCapture(int areaTop, int pictureHeight, int pageWidth) {
    const int h = pictureHeight - areaTop - 4;
    if (h <= 0 || pageWidth <= 0) return {};
    const int w = h * 133 / 100;
    return {(pageWidth - w) / 2, areaTop + 4, w, h};
}

TBackRect PlaceMediaControl(TMediaMode mode, bool songPlaying, int areaTop, int pictureHeight,
                            int pageWidth, int pageHeight) {
    if (mode == TMediaMode::Video) {
        const int h = pictureHeight - areaTop;
        if (h <= 0 || pageWidth <= 0) return {};
        return {0, areaTop, pageWidth, h};
    }
    if (songPlaying && pageWidth > 0 && pageHeight > 0) return {0, 0, pageWidth, pageHeight};
    return {};
}

TBackRect FitKeepingAspect(const TBackRect& box, int w, int h) {
    if (w <= 0 || h <= 0 || box.W <= 0 || box.H <= 0) return {};
    // Whichever side limits the picture takes the box's size; the other follows the ratio.
    const std::int64_t byWidth = static_cast<std::int64_t>(box.W) * h;
    const std::int64_t byHeight = static_cast<std::int64_t>(box.H) * w;
    TBackRect fit;
    // Cross products compare the ratios without fractions. A 400x300 picture in a 200x100 box
    // gives 60000 against 40000, so height limits and the width becomes 40000 / 300 = 133.
    if (byWidth <= byHeight) {
        fit.W = box.W;
        fit.H = static_cast<int>(byWidth / w);
    } else {
        fit.H = box.H;
        fit.W = static_cast<int>(byHeight / h);
    }
    // Division can reach 0 for very thin pictures, so each side keeps at least one pixel.
    fit.W = std::max(1, fit.W);
    fit.H = std::max(1, fit.H);
    fit.X = box.X + (box.W - fit.W) / 2;
    fit.Y = box.Y + (box.H - fit.H) / 2;
    return fit;
}

int VideoPlayCount(bool loop) {
    return loop ? 9999 : 1;
}

int VideoPlayCount(bool loop, bool song) {
    return song ? 1 : VideoPlayCount(loop);
}

std::string VideoSourceOf(std::string_view text, bool fileExists) {
    if (text.empty()) return {};
    if (text == "CDAUDIO:") return "cdda://";
    if (text == "DVD:") return "dvd://";
    // The disc names are matched above because they need no existing file.
    if (!fileExists) return {};
    return std::string(text);
}

}  // namespace trovela
