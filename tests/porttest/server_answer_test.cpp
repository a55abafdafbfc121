// A test server's answer read: the result line, the list's match text, and
// the cause named for every other answer.
#include "porttest/server_answer.h"

#include <gtest/gtest.h>

#include <string>

#include "porttest/port_open_check.h"

namespace {

// A full page from a named server, holding a status text, a result line and a seen line, and
// ending in CRLF.
constexpr char kPage[] =
    "<html><head><meta charset=\"Shift_JIS\"></head><body>あなたのポート 80/TCP: reached<br>\n"
    "result: reached\nseen: 192.0.2.7 40000\n</body></html>\r\n";

TEST(ServerAnswerTest, EachAnswerIsReadAsWhatItIs) {
    // Three ways a server is asked: through a named server URL (last flag true), through a list
    // record with match text, and through a list record with neither.
    const ServerAsked named{"http://t:8080/cgi-bin/port_scan.php?port=80", "", true};
    const ServerAsked listed{"http://t/cgi?port=80", "あなたの", false};
    const ServerAsked anyPage{"http://t/cgi?port=80", "", false};
    struct Case {
        const char* name;
        const ServerAsked& asked;
        int status;
        std::string body;
        std::string retryAfter;
        ServerAnswerKind kind;
        const char* result;
        const char* retry;
    };
    // The table shows that a named server counts as answered only with a result line, and a listed
    // one with its match text or a result line. A list record without match text takes any 200
    // page. Status -1 means no connection and 0 means no whole answer. 429 and 503 are busy, and
    // Retry-After is kept only as plain seconds, trimmed (" 60 " gives "60"), not as a date or
    // eight digits. 403 is refused, and any other status, even 500 with a result line, is not a
    // test server.
    const Case cases[] = {
        {"named, result", named, 200, kPage, "", ServerAnswerKind::kAnswered, "reached", ""},
        {"named, match text only", named, 200, "あなたの", "", ServerAnswerKind::kNotATestServer,
         "", ""},
        {"named, empty page", named, 200, "", "", ServerAnswerKind::kNotATestServer, "", ""},
        {"listed, match text", listed, 200, "あなたの", "", ServerAnswerKind::kAnswered, "", ""},
        {"listed, result without match text", listed, 200, "result: not-reached\n", "",
         ServerAnswerKind::kAnswered, "not-reached", ""},
        {"listed, neither", listed, 200, "<html>hello</html>", "",
         ServerAnswerKind::kNotATestServer, "", ""},
        {"any page of a list record", anyPage, 200, "hello", "", ServerAnswerKind::kAnswered, "",
         ""},
        {"no connection", named, -1, "", "", ServerAnswerKind::kNoConnection, "", ""},
        {"no whole answer", named, 0, "", "", ServerAnswerKind::kNoAnswer, "", ""},
        {"429 with seconds", named, 429, "result: busy\n", " 60 ", ServerAnswerKind::kBusy, "",
         "60"},
        {"429 with a date", named, 429, "", "Wed, 21 Oct 2026 07:28:00 GMT",
         ServerAnswerKind::kBusy, "", ""},
        {"429 with too many digits", named, 429, "", "99999999", ServerAnswerKind::kBusy, "", ""},
        {"503", anyPage, 503, "busy\n", "", ServerAnswerKind::kBusy, "", ""},
        {"403", listed, 403, "Forbidden\nresult: refused\n", "", ServerAnswerKind::kRefused, "",
         ""},
        {"404 of a list record", anyPage, 404, "Not Found", "", ServerAnswerKind::kNotATestServer,
         "", ""},
        {"500 holding a result", named, 500, "result: reached\n", "",
         ServerAnswerKind::kNotATestServer, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The status is passed through unchanged in every case, and result is only filled from a
        // result line on an answered 200.
        ServerAnswer answer = ReadServerAnswer(c.asked, c.status, c.body, c.retryAfter);
        EXPECT_EQ(c.kind, answer.kind);
        EXPECT_EQ(c.status, answer.status);
        EXPECT_EQ(c.result, answer.result);
        EXPECT_EQ(c.retry, answer.retryAfter);
    }
}

// Each kind has its own CRLF-ended line with the host inserted. Busy names the retry seconds when
// there are some ("120") and a general wait otherwise. Refused uses the shared
// kServerRefusedAddress line, not a test server shows the HTTP status, and answered gives an empty
// line.
TEST(ServerAnswerTest, EveryCauseHasItsOwnLineNamingTheServer) {
    struct Case {
        ServerAnswer answer;
        std::string line;
    };
    const Case cases[] = {
        {{ServerAnswerKind::kNoConnection, -1, "", ""},
         "→テストサーバー(t.example)に接続できませんでした\r\n"},
        {{ServerAnswerKind::kNoAnswer, 0, "", ""},
         "→テストサーバー(t.example)から時間内に応答がありませんでした\r\n"},
        {{ServerAnswerKind::kBusy, 429, "", "120"},
         "→テストサーバー(t.example)が混み合っています。120秒後に、もう一度試してください\r\n"},
        {{ServerAnswerKind::kBusy, 503, "", ""},
         "→テストサーバー(t.example)が混み合っています。1分ほどしてから、もう一度試してください"
         "\r\n"},
        {{ServerAnswerKind::kRefused, 403, "", ""}, kServerRefusedAddress},
        {{ServerAnswerKind::kNotATestServer, 200, "", ""},
         "→t.exampleはテストサーバーとして応答しませんでした(HTTP 200)\r\n"},
        {{ServerAnswerKind::kAnswered, 200, "reached", ""}, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.line, ServerAnswerLine(c.answer, "t.example"));
    }
}

// The word must follow "result: " with one space at the start of a line, where a tag counts as a
// line boundary. It may hold lowercase letters and hyphens, at most 20 of them, and nothing may
// follow it. An empty result line is passed over and the next one taken.
TEST(ServerAnswerTest, ResultLineStandsOnALineOfItsOwn) {
    struct Case {
        const char* page;
        bool found;
        const char* word;
    };
    const Case cases[] = {
        {kPage, true, "reached"},
        {"result: not-reached", true, "not-reached"},
        {"<br>result: sent<br>", true, "sent"},  // a tag ends and starts a line
        {"x<p>result: sent</p>", true, "sent"},
        {"result: \nresult: sent\r\n", true, "sent"},
        {"result: Reached\n", false, ""},
        {"result: reached now\n", false, ""},
        {"my result: reached\n", false, ""},
        {"result:reached\n", false, ""},
        {"result: aaaaaaaaaaaaaaaaaaaaa\n", false, ""},  // 21 letters
        {"result: aaaaaaaaaaaaaaaaaaaa\n", true, "aaaaaaaaaaaaaaaaaaaa"},
        {"", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        // A sentinel, so a failed search is shown to leave the word as it was.
        std::string word = "untouched";
        EXPECT_EQ(c.found, FindResultLine(c.page, &word));
        EXPECT_EQ(c.found ? c.word : "untouched", word);
    }
}

TEST(ServerAnswerTest, NamedServerUrlEndsInTheProbeScript) {
    // The script path is appended to the base with its trailing slashes folded to one ("sluice//"
    // gives "sluice/cgi-bin"), and the true flag adds "&prot=1" after the port.
    EXPECT_EQ("http://t:8080/cgi-bin/port_scan.php?port=28800",
              NamedServerUrl("http://t:8080", "28800", false));
    EXPECT_EQ("http://t/sluice/cgi-bin/port_scan.php?port=80&prot=1",
              NamedServerUrl("http://t/sluice//", "80", true));
}

}  // namespace
