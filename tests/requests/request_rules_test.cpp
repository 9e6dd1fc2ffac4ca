/*
 * Checks the rules that a song request passes through, one field at a time: singer name, search
 * text, code, ticket, rate limit and the result shown to the client. The text rules run from
 * tables whose rows carry a label or their inputs into the failure message. The rate limiter is
 * handed its time in milliseconds, so a minute passes without waiting. The tests share no objects,
 * so they can run in any order.
 */
#include "requests/request_rules.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace trovela::test {
namespace {

// `typed` is a std::string because one row holds a NUL in the middle. `name` is compared only in
// accepted rows; in the others it stays empty and is not read.
struct NameCase {
    const char* what;
    std::string typed;
    TRequestError error;
    std::string name;  // the cleaned name when accepted
};

TEST(RequestRules, SingerNames) {
    const std::string forty(40, 'a');
    std::string fortyAccented;
    // Gives 40 characters in 80 bytes. The row passes only if the length limit counts characters
    // and not bytes.
    for (int i = 0; i < 40; ++i) fortyAccented += "\xC3\xA9";  // é, two bytes each
    const NameCase cases[] = {
        {"plain", "Anna", TRequestError::None, "Anna"},
        {"blanks trimmed", "  \tAnna Lee \r\n", TRequestError::None, "Anna Lee"},
        {"empty", "", TRequestError::NameMissing, ""},
        {"only blanks", " \t\n ", TRequestError::NameMissing, ""},
        {"40 characters", forty, TRequestError::None, forty},
        {"41 characters", forty + "b", TRequestError::NameTooLong, ""},
        {"40 two-byte characters count as 40", fortyAccented, TRequestError::None, fortyAccented},
        {"41 two-byte characters", fortyAccented + "\xC3\xA9", TRequestError::NameTooLong, ""},
        {"emoji", "Zo\xC3\xAB \xF0\x9F\x8E\xA4", TRequestError::None, "Zo\xC3\xAB \xF0\x9F\x8E\xA4"},
        {"Latin-1 byte", "Ren\xE9", TRequestError::NameInvalid, ""},
        {"overlong slash", "a\xC0\xAF", TRequestError::NameInvalid, ""},
        {"surrogate", "a\xED\xA0\x80", TRequestError::NameInvalid, ""},
        {"beyond U+10FFFF", "a\xF4\x90\x80\x80", TRequestError::NameInvalid, ""},
        {"cut sequence", "a\xE2\x82", TRequestError::NameInvalid, ""},
        {"NUL inside", std::string("An\0na", 5), TRequestError::NameInvalid, ""},
        {"escape", "An\x1B[31mna", TRequestError::NameInvalid, ""},
        {"DEL", "An\x7Fna", TRequestError::NameInvalid, ""},
        {"C1 next line", "An\xC2\x85na", TRequestError::NameInvalid, ""},
        {"line separator", "An\xE2\x80\xA8na", TRequestError::NameInvalid, ""},
        {"right-to-left override", "\xE2\x80\xAEnna", TRequestError::NameInvalid, ""},
        {"tab inside", "An\tna", TRequestError::NameInvalid, ""},
    };
    for (const NameCase& c : cases) {
        // A marker value, so that a refused name can be seen to leave the output as it was.
        std::string name = "untouched";
        EXPECT_EQ(CleanSingerName(c.typed, &name), c.error) << c.what;
        if (c.error == TRequestError::None)
            EXPECT_EQ(name, c.name) << c.what;
        else
            EXPECT_EQ(name, "untouched") << c.what;
    }
}

TEST(RequestRules, SearchTextsAreCutAtACharacterAndControlCharactersEmptyThem) {
    // With 99 one-byte letters in front, the "é" takes bytes 100 and 101. A cut after byte 100
    // would leave half a character, so the result has 99 bytes.
    std::string long99(99, 'x');
    // "é" straddles the limit: the cut goes before it, never through it.
    EXPECT_EQ(CleanQuery(long99 + "\xC3\xA9" + "yyy"), long99);
    EXPECT_EQ(CleanQuery(std::string(300, 'q')).size(), kMaxQueryBytes);
    EXPECT_EQ(CleanQuery("  abba "), "abba");
    // The literal is split because "b" and "a" are hex digits and would otherwise be read as part
    // of the escape. One control character empties the whole text instead of being dropped from
    // it.
    EXPECT_EQ(CleanQuery("ab\x01" "ba"), "");
    EXPECT_EQ(CleanQuery("ab\xFF"), "");
    EXPECT_EQ(CleanQuery("caf\xC3\xA9"), "caf\xC3\xA9");
}

TEST(RequestRules, Codes) {
    // An empty `required` means that no code is asked for, so anything typed passes. Otherwise the
    // texts are compared after trimming, not as numbers: "420" is wrong for "0420".
    struct {
        const char* required;
        const char* typed;
        TRequestError error;
    } cases[] = {
        {"", "", TRequestError::None},
        {"", "9999", TRequestError::None},
        {"0420", "0420", TRequestError::None},
        {"0420", " 0420 ", TRequestError::None},
        {"0420", "", TRequestError::CodeMissing},
        {"0420", "  ", TRequestError::CodeMissing},
        {"0420", "420", TRequestError::CodeWrong},
        {"0420", "04200", TRequestError::CodeWrong},
        {"0420", "0421", TRequestError::CodeWrong},
        {"0420", "042", TRequestError::CodeWrong},
        {"0420", "abcd", TRequestError::CodeWrong},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CheckCode(c.required, c.typed), c.error) << c.required << " / " << c.typed;
}

TEST(RequestRules, CodesAndTicketsAreFreshRandomTexts) {
    std::set<std::string> codes;
    std::set<std::string> tickets;
    for (int i = 0; i < 200; ++i) {
        const std::string code = MakeRequestCode();
        ASSERT_EQ(code.size(), 4u) << code;
        for (const char c : code) ASSERT_TRUE(c >= '0' && c <= '9') << code;
        // The set drops duplicates, so its size counts distinct codes. About two repeats are
        // expected in 200 draws; the check below tolerates up to 19.
        codes.insert(code);
        const std::string ticket = MakeTicket();
        ASSERT_EQ(ticket.size(), 32u);
        ASSERT_EQ(ticket.find_first_not_of("0123456789abcdef"), std::string::npos) << ticket;
        tickets.insert(ticket);
    }
    // 200 draws of 10,000 codes: a handful of repeats at most, never a fixed sequence.
    EXPECT_GT(codes.size(), 180u);
    EXPECT_EQ(tickets.size(), 200u);
}

TEST(RequestRules, RateLimitPerClientOverASlidingMinute) {
    TRateLimiter limiter(3);
    EXPECT_TRUE(limiter.Allow("10.0.0.2", 0));
    EXPECT_TRUE(limiter.Allow("10.0.0.2", 1000));
    EXPECT_TRUE(limiter.Allow("10.0.0.2", 2000));
    EXPECT_FALSE(limiter.Allow("10.0.0.2", 3000));
    // Another phone has its own minute.
    EXPECT_TRUE(limiter.Allow("10.0.0.3", 3000));
    // The first attempt leaves the window one minute after it was made, not before.
    EXPECT_FALSE(limiter.Allow("10.0.0.2", 59999));
    // The attempt at 0 has just left the window, which leaves those at 1000 and 2000. The refused
    // attempts at 3000 and 59999 must not count, or this one would be refused too.
    EXPECT_TRUE(limiter.Allow("10.0.0.2", 60000));
    EXPECT_FALSE(limiter.Allow("10.0.0.2", 60500));
    // At 60500 the window still held 1000, 2000 and 60000. Now 1000 has left and one place is free
    // again.
    EXPECT_TRUE(limiter.Allow("10.0.0.2", 61000));

    TRateLimiter closed(0);
    // A limit of zero refuses even the first attempt.
    EXPECT_FALSE(closed.Allow("10.0.0.2", 0));
}

TEST(RequestRules, RateLimiterForgetsOldClientsAndStaysBounded) {
    TRateLimiter limiter(1);
    // The attempts are one millisecond apart, so all 10,000 fall within one minute. Dropping
    // expired clients alone could not keep the bound; recent ones have to go as well.
    for (int i = 0; i < 10000; ++i) limiter.Allow("client-" + std::to_string(i), i);
    EXPECT_LE(limiter.Clients(), 4096u);
    // A client seen recently is still limited after the flood.
    EXPECT_FALSE(limiter.Allow("client-9999", 10001));
}

TEST(RequestRules, EveryResultHasItsOwnKeyTextAndStatus) {
    std::set<std::string_view> keys;
    // Walks the results by number, which needs consecutive values from 0 with TooMany as the last.
    // A result added after TooMany would not be checked here.
    for (int e = 0; e <= static_cast<int>(TRequestError::TooMany); ++e) {
        const auto error = static_cast<TRequestError>(e);
        EXPECT_FALSE(RequestResultText(error).empty());
        keys.insert(RequestErrorKey(error));
        if (error == TRequestError::None)
            EXPECT_EQ(RequestErrorStatus(error), 200);
        else
            EXPECT_GE(RequestErrorStatus(error), 400);
    }
    EXPECT_EQ(keys.size(), static_cast<std::size_t>(TRequestError::TooMany) + 1);
    EXPECT_EQ(RequestErrorStatus(TRequestError::TooMany), 429);
}

}  // namespace
}  // namespace trovela::test
