// The rules of a start that need no window: the command tail, the path handed over, the song
// kind by extension and the row shades.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/command_line.h"
#include "library/ui/row_shades.h"
#include "platform/paths.h"

namespace trovela {
namespace {

// Joining drops the borders between arguments: "My" and "Song.kar" give the same tail as the
// single argument "My Song.kar". No quotes are added around an argument with blanks.
TEST(CommandTail, ArgumentsAreJoinedByOneBlankSoAnUnquotedPathWithBlanksComesBackWhole) {
    EXPECT_EQ(CommandTail({}), "");
    EXPECT_EQ(CommandTail({"song.kar"}), "song.kar");
    EXPECT_EQ(CommandTail({"My", "Song.kar"}), "My Song.kar");
    EXPECT_EQ(CommandTail({"a b.kar"}), "a b.kar");
}

// The rule looks only at the first character. If that is a quote it turns into a blank and the
// last character is cut, whatever it is, so a path without its closing quote loses a letter. With
// a lone quote the new blank is itself the last character, which leaves an empty tail.
TEST(CommandTail, ALeadingQuoteBecomesABlankAndTheLastCharacterGoes) {
    struct Case {
        const char* tail;
        const char* adjusted;
    };
    const Case cases[] = {
        {R"("/songs/My Song.kar")", " /songs/My Song.kar"},  // a quoted path
        {R"("/songs/a.kar)", " /songs/a.ka"},                // no closing quote: still cut
        {R"(")", ""},                                        // a lone quote leaves nothing
        {"/songs/a.kar", "/songs/a.kar"},                    // unquoted: as it is
        {R"(/songs/"x".kar)", R"(/songs/"x".kar)"},          // inner quotes stay
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(AdjustCommandTail(c.tail), c.adjusted) << c.tail;
}

// Takes up where AdjustCommandTail ends: the blank that replaced the quote is skipped here, so a
// quoted "/songs/My Song.kar" arrives as the plain path. For a relative tail the folder is put in
// front and then folded: /home/u/karaoke/../other/song.kar becomes /home/u/other/song.kar. A tail
// of blanks gives an empty path, not the folder itself.
TEST(HandOverPath, TheTailIsTakenFromItsFirstNonBlankAndMadeAbsoluteAgainstTheStartsFolder) {
    struct Case {
        const char* tail;
        const char* expected;
    };
    const Case cases[] = {
        {"song.kar", "/home/u/karaoke/song.kar"},         // relative to the working folder
        {"  song.kar", "/home/u/karaoke/song.kar"},       // leading blanks skipped
        {" /songs/My Song.kar", "/songs/My Song.kar"},    // the quote rule's blank
        {"../other/song.kar", "/home/u/other/song.kar"},  // ".." folded
        {"./a/./b.kar", "/home/u/karaoke/a/b.kar"},       // "." folded
        {"/abs/olute.kar", "/abs/olute.kar"},             // absolute stays
        {"   ", ""},                                      // nothing to hand over
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HandOverPath(c.tail, "/home/u/karaoke"), c.expected) << "'" << c.tail << "'";
}

// In each pair below, folder and name put together give back the whole path. A bare name has an
// empty folder, not ".", and a path that ends in a slash has an empty name.
TEST(PathParts, FolderKeepsItsLastSlashAndNameIsWhatFollows) {
    EXPECT_EQ(FolderOf("/songs/a.kar"), "/songs/");
    EXPECT_EQ(NameOf("/songs/a.kar"), "a.kar");
    EXPECT_EQ(FolderOf("a.kar"), "");
    EXPECT_EQ(NameOf("a.kar"), "a.kar");
    EXPECT_EQ(FolderOf("/"), "/");
    EXPECT_EQ(NameOf("/songs/"), "");
}

TEST(RowShades, ShadesAreTheWindowColourLessFixedAmountsFlooredAtZero) {
    // White shows the amounts taken from red, green and blue: 6, 6, 6 for the first shade, 24, 24,
    // 6 for the second, 18, 18, 0 for the third and 18, 18, 18 for the fourth.
    const TRowShades white = ComputeRowShades(QColor(255, 255, 255));
    EXPECT_EQ(white[0], QColor(249, 249, 249));  // odd rows
    EXPECT_EQ(white[1], QColor(231, 231, 249));  // odd rows, recent entry
    EXPECT_EQ(white[2], QColor(237, 237, 255));  // even rows, recent entry
    EXPECT_EQ(white[3], QColor(237, 237, 237));  // ticked entry
    // A dark window colour never goes below black.
    const TRowShades dark = ComputeRowShades(QColor(20, 10, 5));
    // Each channel is floored on its own: 20 and 10 less 6 give 14 and 4, while 5 less 6 stops at
    // 0.
    EXPECT_EQ(dark[0], QColor(14, 4, 0));
    EXPECT_EQ(dark[1], QColor(0, 0, 0));
    EXPECT_EQ(dark[2], QColor(2, 0, 5));
    EXPECT_EQ(dark[3], QColor(2, 0, 0));
}

// An option is also recognised after a file name, as "book.jbk" followed by "--jukebox" shows;
// only "--" turns what follows into file text. A lone "-" counts as file text too. Help leaves the
// tail empty even when a file came first, and a bad option keeps the flags read before it, so
// jukebox stays true in the last case.
TEST(ParseCommandLine, OptionsComeBeforeTheFileAndDoubleDashEndsThem) {
    using A = TCommandLine::Action;
    struct Case {
        std::vector<std::string> arguments;
        A action;
        std::string tail;
        bool jukebox;
    };
    const Case cases[] = {
        {{}, A::Run, "", false},
        {{"my", "song.kar"}, A::Run, "my song.kar", false},
        {{"--jukebox", "book.jbk"}, A::Run, "book.jbk", true},
        {{"book.jbk", "--jukebox"}, A::Run, "book.jbk", true},
        {{"--", "--odd.kar"}, A::Run, "--odd.kar", false},
        {{"-"}, A::Run, "-", false},
        {{"song.kar", "--help"}, A::Help, "", false},
        {{"-h"}, A::Help, "", false},
        {{"--version"}, A::Version, "", false},
        {{"--jukebox", "-x"}, A::BadOption, "", true},
    };
    for (const Case& c : cases) {
        const TCommandLine line = ParseCommandLine(c.arguments);
        EXPECT_EQ(line.action, c.action) << c.tail;
        EXPECT_EQ(line.tail, c.tail);
        EXPECT_EQ(line.jukebox, c.jukebox) << c.tail;
    }
    EXPECT_EQ(ParseCommandLine({"--frobnicate"}).badOption, "--frobnicate");
}

// Without a number the port stays 0 while requests are on. A given port must be a whole number
// from 1024 to 65535, so 80, 65536 and "80a" are refused, as is a number too large for 32 bits.
// After a refused port the requests flag is still set, but "--requestsX" is another, unknown
// option and leaves it off.
TEST(ParseCommandLine, RequestsAreOffUnlessAskedForAndTheirPortIsChecked) {
    using A = TCommandLine::Action;
    struct Case {
        std::vector<std::string> arguments;
        A action;
        bool requests;
        std::uint16_t port;
    };
    const Case cases[] = {
        {{"song.kar"}, A::Run, false, 0},
        {{"--requests"}, A::Run, true, 0},
        {{"--requests", "song.kar"}, A::Run, true, 0},
        {{"--requests=8081"}, A::Run, true, 8081},
        {{"--requests=1024"}, A::Run, true, 1024},
        {{"--requests=65535"}, A::Run, true, 65535},
        {{"--requests=80"}, A::BadOption, true, 0},
        {{"--requests=65536"}, A::BadOption, true, 0},
        {{"--requests=99999999999"}, A::BadOption, true, 0},
        {{"--requests="}, A::BadOption, true, 0},
        {{"--requests=80a"}, A::BadOption, true, 0},
        {{"--requests=-8080"}, A::BadOption, true, 0},
        {{"--requestsX"}, A::BadOption, false, 0},
        {{"--", "--requests"}, A::Run, false, 0},
    };
    for (const Case& c : cases) {
        const TCommandLine line = ParseCommandLine(c.arguments);
        // The last argument names the case in a failure message; back needs a list that is not
        // empty, so a new case must have at least one argument.
        const std::string what = c.arguments.back();
        EXPECT_EQ(line.action, c.action) << what;
        EXPECT_EQ(line.requests, c.requests) << what;
        EXPECT_EQ(line.requestsPort, c.port) << what;
    }
    // The error text is filled for a bad port and gives both the allowed range and the text that
    // was typed. An unknown option leaves it empty and is reported through badOption alone.
    const TCommandLine bad = ParseCommandLine({"--requests=http"});
    EXPECT_NE(bad.error.find("1024 to 65535"), std::string::npos) << bad.error;
    EXPECT_NE(bad.error.find("\"http\""), std::string::npos) << bad.error;
    EXPECT_TRUE(ParseCommandLine({"--frobnicate"}).error.empty());
}

}  // namespace
}  // namespace trovela
