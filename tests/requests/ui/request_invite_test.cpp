// The invite on a window the size of a karaoke screen: its place clear of the next-singer
// banner, the QR code painted crisp with its quiet zone, and the painted code read back by
// zbarimg (package zbar-tools).

#include "requests/ui/request_invite.h"

#include <gtest/gtest.h>

#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QTemporaryDir>
#include <QWidget>
#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "requests/ui/qr_code_view.h"
#include "rotation/ui/next_singer_banner.h"

namespace trovela {
namespace {

// What zbarimg reads in the picture (its error text when it reads nothing).
std::string ReadBack(const QImage& image, const QTemporaryDir& dir) {
    const QString file = dir.filePath(QStringLiteral("invite.png"));
    if (!image.save(file)) return "(picture not saved)";
    const std::string errors = dir.filePath(QStringLiteral("errors.txt")).toStdString();
    const std::string command =
        "zbarimg --quiet --raw '" + file.toStdString() + "' 2>'" + errors + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return "(zbarimg not started)";
    std::string read;
    std::array<char, 256> chunk{};
    while (std::fgets(chunk.data(), chunk.size(), pipe) != nullptr) read += chunk.data();
    if (::pclose(pipe) != 0) {
        std::ifstream in(errors);
        return "(zbarimg failed) " + std::string(std::istreambuf_iterator<char>(in), {});
    }
    while (!read.empty() && (read.back() == '\n' || read.back() == '\r')) read.pop_back();
    return read;
}

TEST(RequestInvite, TheCodeIsReadableAndClearOfTheBannerAtEveryWindowSize) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString url = QStringLiteral("http://192.168.1.20:8080/");
    for (const QSize size :
         {QSize(1920, 1080), QSize(1280, 720), QSize(800, 600), QSize(640, 480)}) {
        SCOPED_TRACE(size.width());
        QWidget window;
        window.setAttribute(Qt::WA_DontShowOnScreen);
        window.setStyleSheet(QStringLiteral("background: #203060"));
        window.resize(size);
        window.show();
        TNextSingerBanner banner(window);
        TRequestInvite invite(window);
        banner.Show(QStringLiteral("Ana — One more time\nthen Ben — Second"), 20);
        invite.Show(url, QStringLiteral("4821"));
        ASSERT_TRUE(invite.Showing());
        EXPECT_EQ(invite.Address(), url);
        EXPECT_EQ(invite.CodeText(), QStringLiteral("Code : 4821"));

        const QRect panel = invite.Panel()->geometry();
        const QRect bannerBox = window.findChild<QLabel*>("NextSingerBanner")->geometry();
        EXPECT_TRUE(window.rect().contains(panel));
        // Nothing of the address or the code is cut.
        for (const char* name : {"InviteAddress", "InviteCode"}) {
            const QLabel* label = invite.Panel()->findChild<QLabel*>(name);
            EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text())) << name;
        }
        EXPECT_FALSE(panel.intersects(bannerBox))
            << "banner top " << bannerBox.top() << ", invite bottom " << panel.bottom();
        // In the right half: the lyrics' left margin and centre stay readable.
        EXPECT_GT(panel.left(), size.width() / 2);

        TQrCodeView* qr = invite.Code();
        const int module = qr->ModulePixels();
        // A module of a few pixels at least; on a full-HD screen a code a third of its height.
        EXPECT_GE(module, 3);
        if (size.height() >= 1080) {
            EXPECT_GE(qr->CodeRect().height(), size.height() / 4);
        }
        // The painted code: whole-pixel modules, white quiet zone on every side.
        const QImage picture = qr->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QRect code = qr->CodeRect();
        const int quiet = kQrQuietZone * module;
        int dark = 0;
        for (int y = code.top(); y <= code.bottom(); ++y)
            for (int x = code.left(); x <= code.right(); ++x) {
                const QRgb pixel = picture.pixel(x, y);
                ASSERT_TRUE(pixel == qRgb(255, 255, 255) || pixel == qRgb(0, 0, 0))
                    << "grey at " << x << "," << y;
                const bool inQuiet = x < code.left() + quiet || y < code.top() + quiet ||
                                     x > code.right() - quiet || y > code.bottom() - quiet;
                if (inQuiet) {
                    ASSERT_EQ(pixel, qRgb(255, 255, 255)) << x << "," << y;
                }
                if (pixel == qRgb(0, 0, 0)) ++dark;
            }
        EXPECT_GT(dark, 0);
        // What a phone's camera sees: the whole window as painted.
        EXPECT_EQ(ReadBack(window.grab().toImage(), dir), url.toStdString());
    }
}

TEST(RequestInvite, NoCodeLineWithoutACodeAndHiddenWithoutAnAddress) {
    QWidget window;
    window.setAttribute(Qt::WA_DontShowOnScreen);
    window.resize(1024, 768);
    window.show();
    TRequestInvite invite(window);
    invite.Show(QStringLiteral("http://10.1.2.3:8080/"), QString());
    ASSERT_TRUE(invite.Showing());
    EXPECT_TRUE(invite.CodeText().isEmpty());
    EXPECT_FALSE(invite.Panel()->findChild<QLabel*>("InviteCode")->isVisible());
    // A resize keeps it in the corner.
    window.resize(1600, 900);
    EXPECT_EQ(invite.Panel()->geometry().right(), 1600 - 1 - std::max(8, 900 / 40));
    // A long address on a small window is shown whole, in smaller letters.
    window.resize(560, 360);
    const QString longUrl = QStringLiteral("http://192.168.178.123:65535/");
    invite.Show(longUrl, QString());
    const QLabel* address = invite.Panel()->findChild<QLabel*>("InviteAddress");
    EXPECT_GE(address->width(), address->fontMetrics().horizontalAdvance(longUrl));
    EXPECT_TRUE(window.rect().contains(invite.Panel()->geometry()));
    invite.Show(QString(), QStringLiteral("1234"));
    EXPECT_FALSE(invite.Showing());
    // A text too long for any QR code shows nothing rather than a broken code.
    invite.Show(QString(3000, QLatin1Char('a')), QString());
    EXPECT_FALSE(invite.Showing());
}

}  // namespace
}  // namespace trovela
