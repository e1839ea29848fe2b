#include "header_info.h"
#include "http_errors.h"
#include "http_target.h"

#include <gtest/gtest.h>

namespace {

TEST(HeaderInfo, NewSetWritesOnlyAcceptAndUserAgent) {
    EXPECT_EQ(THeaderInfo().RequestLines(),
              (std::vector<std::string>{"Accept: text/html, */*",
                                        "User-Agent: Mozilla/3.0 (compatible; Zellhop)"}));
}

TEST(HeaderInfo, WritesEveryFieldInItsOrderAndNeverAContentLength) {
    THeaderInfo h;
    h.AcceptCharSet = "iso-8859-1";
    h.AcceptEncoding = "identity";
    h.AcceptLanguage = "fr";
    h.From = "ann@example.org";
    h.Referer = "http://example.org/";
    h.Connection = "keep-alive";
    h.ContentVersion = "2";
    h.ContentEncoding = "gzip";
    h.ContentLanguage = "de";
    h.ContentType = "text/plain";
    h.ContentLength = 12;
    h.ContentRangeStart = 10;
    h.ContentRangeEnd = 20;
    h.Username = "Aladdin";
    h.Password = "open sesame";
    h.ExtraHeaders = {"X-One: 1", "X-Two: 2"};
    EXPECT_EQ(h.RequestLines(), (std::vector<std::string>{
                                    "Accept: text/html, */*",
                                    "Accept-Charset: iso-8859-1",
                                    "Accept-Encoding: identity",
                                    "Accept-Language: fr",
                                    "From: ann@example.org",
                                    "Referer: http://example.org/",
                                    "User-Agent: Mozilla/3.0 (compatible; Zellhop)",
                                    "Connection: keep-alive",
                                    "Content-Version: 2",
                                    "Content-Encoding: gzip",
                                    "Content-Language: de",
                                    "Content-Type: text/plain",
                                    "Range: bytes=10-20",
                                    "Authorization: Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==",
                                    "X-One: 1",
                                    "X-Two: 2",
                                }));
}

TEST(HeaderInfo, RangeAndAuthorisationForms) {
    struct {
        int32_t start, end;
        const char* user;
        const char* password;
        std::vector<std::string> lines;
    } const cases[] = {
        {0, 0, "", "x", {}},
        {5, 0, "", "", {"Range: bytes=5-"}},
        {0, 9, "", "", {"Range: bytes=0-9"}},
        {0, 0, "a", "", {"Authorization: Basic YTo="}},
        {0, 0, "ab", "c", {"Authorization: Basic YWI6Yw=="}},
        {0, 0, "ann", "pw", {"Authorization: Basic YW5uOnB3"}},
    };
    for (const auto& c : cases) {
        THeaderInfo h;
        h.Clear();
        h.ContentRangeStart = c.start;
        h.ContentRangeEnd = c.end;
        h.Username = c.user;
        h.Password = c.password;
        EXPECT_EQ(h.RequestLines(), c.lines) << c.start << '-' << c.end << ' ' << c.user;
    }
}

TEST(HttpTarget, SplitsPathsAndUrls) {
    struct {
        const char* text;
        bool namesHost;
        const char* protocol;
        const char* host;
        std::optional<int> port;
        const char* path;
        const char* document;
    } const cases[] = {
        {"tavlo/x.php?a=1", false, "", "", {}, "/tavlo/", "x.php?a=1"},
        {"/tavlo/x.php?a=1", false, "", "", {}, "/tavlo/", "x.php?a=1"},
        {"x.php", false, "", "", {}, "/", "x.php"},
        {"", false, "", "", {}, "/", ""},
        {"\\tavlo\\x.php", false, "", "", {}, "/tavlo/", "x.php"},
        {"/a/x.php?p=a#b", false, "", "", {}, "/a/", "x.php?p=a"},
        {"/a/x.php?p=a#b/c", false, "", "", {}, "/a/x.php?p=a#b/", "c"},
        {"http://Lobby.example:8080/tavlo/x.php#top", true, "http", "Lobby.example", 8080,
         "/tavlo/", "x.php"},
        {"http://lobby.example", true, "http", "lobby.example", {}, "/", ""},
        {"http://lobby.example/", true, "http", "lobby.example", {}, "/", ""},
        {"HTTPS://lobby.example/a", true, "HTTPS", "lobby.example", {}, "/", "a"},
        {"http:\\\\h\\a\\b", true, "http", "h", {}, "/a/", "b"},
    };
    for (const auto& c : cases) {
        const THttpTarget t = SplitTarget(c.text);
        EXPECT_EQ(t.NamesHost, c.namesHost) << c.text;
        EXPECT_EQ(t.Protocol, c.protocol) << c.text;
        EXPECT_EQ(t.Host, c.host) << c.text;
        EXPECT_EQ(t.Port, c.port) << c.text;
        EXPECT_EQ(t.Path, c.path) << c.text;
        EXPECT_EQ(t.Document, c.document) << c.text;
    }
}

TEST(HttpTarget, PortThatIsNotANumberRaisesTheConversionError) {
    try {
        SplitTarget("http://lobby.example:eighty/x");
        FAIL() << "no error";
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "'eighty' n'est pas une valeur entière correcte");
    }
}

} // namespace
