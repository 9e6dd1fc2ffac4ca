/*
 * Checks the JSON text sent to the request page and the small parser for what comes back. The
 * writing side is compared as exact strings, so the order of members and the escaping are both
 * fixed by these tests. The parsing side accepts one flat object and gives back its string
 * members. Other input must give no value at all, never a partial result.
 */
#include "requests/request_json.h"

#include <gtest/gtest.h>

#include "requests/song_book.h"

namespace trovela::test {
namespace {

TEST(RequestJson, StringsAreEscaped) {
    // Angle brackets, ampersands and apostrophes are escaped too, so a text cannot end a script
    // element or start a tag. Each invalid UTF-8 byte becomes its own U+FFFD: one for E9, two for
    // C0 AF. The string with a NUL is given its length of 13, since it would otherwise stop at the
    // NUL, and is split after \x07 because the hex escape would swallow the "de" that follows.
    struct {
        std::string text;
        std::string json;
    } cases[] = {
        {"plain", "\"plain\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"back\\slash", "\"back\\\\slash\""},
        {"</script><img src=x onerror=alert(1)>",
         "\"\\u003c/script\\u003e\\u003cimg src=x onerror=alert(1)\\u003e\""},
        {"Tom & Jerry's", "\"Tom \\u0026 Jerry\\u0027s\""},
        {"line\nbreak\ttab\r", "\"line\\nbreak\\ttab\\r\""},
        {std::string("nul\0bell\x07" "del\x7F", 13), "\"nul\\u0000bell\\u0007del\\u007f\""},
        {"caf\xC3\xA9 \xF0\x9F\x8E\xA4", "\"caf\xC3\xA9 \xF0\x9F\x8E\xA4\""},
        {"Ren\xE9 \xC0\xAF", "\"Ren\\ufffd \\ufffd\\ufffd\""},
    };
    for (const auto& c : cases) EXPECT_EQ(JsonString(c.text), c.json) << c.text;
}

TEST(RequestJson, SearchAnswerCarriesEveryFieldEscaped) {
    TSongBook book;
    TRotationSong file;
    // Only the path is set, and the song's ID is derived from this object. The page gets the ID,
    // and the path itself must not appear.
    file.path = "/songs/x.kar";
    book.Add("<b>Bold</b>", "\"Quote\" & co", "12", file);
    const std::string json = SearchJson({book.Find(SongIdOf(file))}, true, false);
    EXPECT_EQ(json, "{\"songs\":[{\"id\":\"" + SongIdOf(file) +
                        "\",\"title\":\"\\u003cb\\u003eBold\\u003c/b\\u003e\",\"artist\":"
                        "\"\\\"Quote\\\" \\u0026 co\",\"number\":\"12\"}],\"more\":true,"
                        "\"codeRequired\":false}");
    EXPECT_EQ(json.find("/songs"), std::string::npos) << "a path reached the page";
    EXPECT_EQ(SearchJson({}, false, true), "{\"songs\":[],\"more\":false,\"codeRequired\":true}");
}

TEST(RequestJson, RequestAnswers) {
    EXPECT_EQ(RequestResultJson(TRequestError::None, "abc"),
              "{\"ok\":true,\"error\":\"ok\",\"message\":\"Your request has been sent to the "
              "host.\",\"ticket\":\"abc\"}");
    // A ticket is passed in here as well, but a refusal must leave it out of the answer.
    const std::string refused = RequestResultJson(TRequestError::TooMany, "abc");
    EXPECT_NE(refused.find("\"ok\":false,\"error\":\"too-many\""), std::string::npos);
    EXPECT_EQ(refused.find("ticket"), std::string::npos);

    // 61000 milliseconds are just over one minute and give 2, so a started minute counts in full.
    const TRequestPlace place{2, 61000};
    EXPECT_EQ(RequestStateJson("accepted", "<Ann>", &place),
              "{\"state\":\"accepted\",\"singer\":\"\\u003cAnn\\u003e\",\"songsBefore\":2,"
              "\"waitMinutes\":2}");
    // Negative values mean that no place is known, and both members are then left out instead of
    // being sent as -1.
    const TRequestPlace notCalled{-1, -1};
    EXPECT_EQ(RequestStateJson("waiting", "Ann", &notCalled),
              "{\"state\":\"waiting\",\"singer\":\"Ann\"}");
}

TEST(RequestJson, FlatObjectsAreRead) {
    using Map = std::map<std::string, std::string>;
    struct {
        std::string text;
        Map members;
    } cases[] = {
        {"{}", {}},
        {" { \"name\" : \"Ann\" , \"song\":\"00ff\" } ", {{"name", "Ann"}, {"song", "00ff"}}},
        {"{\"name\":\"A\\\"n\\\\n\\/\"}", {{"name", "A\"n\\n/"}}},
        {"{\"name\":\"caf\\u00e9 \\ud83c\\udfa4\"}", {{"name", "caf\xC3\xA9 \xF0\x9F\x8E\xA4"}}},
        {"{\"name\":\"\\n\\t\"}", {{"name", "\n\t"}}},
        {"{\"code\":1234,\"x\":true,\"y\":null,\"z\":-1.5e3,\"name\":\"\"}", {{"name", ""}}},
        {"{\"name\":\"a\",\"name\":\"b\"}", {{"name", "b"}}},
    };
    for (const auto& c : cases) {
        const auto parsed = ParseFlatJsonObject(c.text);
        ASSERT_TRUE(parsed.has_value()) << c.text;
        EXPECT_EQ(*parsed, c.members) << c.text;
    }
}

TEST(RequestJson, AnythingElseIsRefused) {
    // Seventeen well-formed members, k0 to k16, so it is their number alone that gets the object
    // refused.
    std::string many = "{";
    for (int i = 0; i < 17; ++i) many += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":\"v\"";
    many += "}";
    // Near misses of the accepted form: trailing commas and text, nesting, raw control characters,
    // lone or reversed surrogates and invalid UTF-8. The explicit length of 13 keeps a NUL after a
    // complete 12-byte object, which must count as trailing text.
    const std::string bad[] = {
        "",
        "null",
        "[]",
        "\"name\"",
        "{",
        "{\"name\"}",
        "{\"name\":}",
        "{\"name\":\"Ann\",}",
        "{\"name\":\"Ann\"} x",
        "{\"name\":\"Ann\"}{}",
        "{\"name\":{\"first\":\"Ann\"}}",
        "{\"name\":[\"Ann\"]}",
        "{name:\"Ann\"}",
        "{'name':'Ann'}",
        "{\"name\":\"unterminated}",
        "{\"name\":\"raw\nnewline\"}",
        "{\"name\":\"\\u0000\"}",
        "{\"name\":\"\\ud800\"}",
        "{\"name\":\"\\udc00\\ud800\"}",
        "{\"name\":\"\\uzzzz\"}",
        "{\"name\":\"\\x41\"}",
        "{\"name\":\"Ren\xE9\"}",
        "{\"name\":tru}",
        "{\"name\":.5}",
        std::string("{\"name\":\"a\"}\0", 13),
        many,
    };
    for (const std::string& text : bad) EXPECT_FALSE(ParseFlatJsonObject(text).has_value()) << text;
}

}  // namespace
}  // namespace trovela::test
