// HTTP on the wire: addresses the program can ask and what it refuses, the
// addresses redirects name, the requests it writes, and the reader of a
// server's answer, fed whole and in every split, against what the answer
// plainly says.
#include "store/http_message.h"

#include <gtest/gtest.h>

#include <string>

#include "services/base64.h"

namespace qym {
namespace {

// Exercises the HTTP message code on plain strings, with no connection opened. The address and
// redirect tests run tables through ParseHttpUrl and ResolveLocation, and the request test
// compares the text that the Build functions return. The answer tests hand bytes to
// THttpResponseReader: Read cuts them into pieces, feeds them in order, reports the close and
// folds the outcome, or a thrown EHttpError, into an Answer. In the tables a nullptr marks the
// outcome a row does not expect, and the loops branch on it.
TEST(HttpUrl, AddressesOfTheWebAreReadAndOthersRefused) {
  struct Row {
    const char* text;
    const char* asked;  // nullptr: refused
    const char* host;
    // Comes from the scheme when the address names none, 80 for http and 443 for https. Zero,
    // 65536 and an empty port after the colon are refused instead of falling back to it.
    int port;
  } rows[] = {
      {"http://example.com/team.qyb", "http://example.com/team.qyb", "example.com", 80},
      {"  HTTP://Example.COM:8080/a/b.qyb?x=1  ", "http://example.com:8080/a/b.qyb?x=1", "example.com", 8080},
      {"https://example.com", "https://example.com/", "example.com", 443},
      {"https://example.com:443/x", "https://example.com/x", "example.com", 443},
      {"www.example.com/p.qyb", "http://www.example.com/p.qyb", "www.example.com", 80},
      {"WWW.EXAMPLE.COM/P.QYB ", "http://www.example.com/P.QYB", "www.example.com", 80},
      {"http://127.0.0.1:81/x y.qyb", "http://127.0.0.1:81/x%20y.qyb", "127.0.0.1", 81},
      {"http://[::1]:8080/a", "http://[::1]:8080/a", "::1", 8080},
      {"http://h/a\xC3\xA9|<b>#frag", "http://h/a%C3%A9%7C%3Cb%3E", "h", 80},
      {"http://h?q", "http://h/?q", "h", 80},
      {"ftp://example.com/a.qyb", nullptr, "", 0},
      {"file:///c:/a.qyb", nullptr, "", 0},
      {"example.com/a.qyb", nullptr, "", 0},
      {"http://user:pw@example.com/a", nullptr, "", 0},
      {"http://", nullptr, "", 0},
      {"http://exa mple.com/", nullptr, "", 0},
      {"http://example.com:0/", nullptr, "", 0},
      {"http://example.com:65536/", nullptr, "", 0},
      {"http://example.com:/", nullptr, "", 0},
      {"http://ex\r\nample.com/", nullptr, "", 0},
      {"http://[::1/", nullptr, "", 0},
  };
  for (const Row& r : rows) {
    const std::optional<THttpUrl> url = ParseHttpUrl(r.text);
    // A refused row stops here, so the empty host and zero port it carries are never compared.
    if (!r.asked) {
      EXPECT_FALSE(url.has_value()) << r.text;
      continue;
    }
    // An ASSERT because the lines below dereference the result; a failure ends the whole test, not
    // just this row.
    ASSERT_TRUE(url.has_value()) << r.text;
    EXPECT_EQ(url->Text(), r.asked) << r.text;
    EXPECT_EQ(url->Host, r.host) << r.text;
    EXPECT_EQ(url->Port, r.port) << r.text;
    // The target is written into the request line, where a raw space would end it early and a line
    // break would begin a new header line. "/x y.qyb" must therefore be held as "/x%20y.qyb".
    EXPECT_EQ(url->Target.find_first_of(" \r\n"), std::string::npos) << r.text;
  }
}

TEST(HttpUrl, ARedirectNamesAnAddressRelativeToTheOneAsked) {
  // The odd port, two directories and a query let each row show what is kept. "/root.qyb" keeps
  // port 81 and loses the path, "next.qyb" replaces what follows the last slash and loses "?x=1",
  // and "//cdn.example.com/c.qyb" keeps the scheme alone.
  const THttpUrl base = *ParseHttpUrl("http://example.com:81/dir/sub/file.qyb?x=1");
  struct Row {
    const char* location;
    // Dot segments are expected as written: "../up.qyb" is joined to "/dir/sub/" and not folded.
    const char* resolved;  // nullptr: no address
  } rows[] = {
      {"https://other.org/b.qyb", "https://other.org/b.qyb"},
      {"//cdn.example.com/c.qyb", "http://cdn.example.com/c.qyb"},
      {"/root.qyb", "http://example.com:81/root.qyb"},
      {"next.qyb", "http://example.com:81/dir/sub/next.qyb"},
      {"../up.qyb", "http://example.com:81/dir/sub/../up.qyb"},
      {"?y=2", "http://example.com:81/dir/sub/file.qyb?y=2"},
      {"  /spaced name.qyb ", "http://example.com:81/spaced%20name.qyb"},
      {"javascript:alert(1)", nullptr},
      {"ftp://example.com/x", nullptr},
      {"", nullptr},
  };
  for (const Row& r : rows) {
    const std::optional<THttpUrl> url = ResolveLocation(base, r.location);
    if (!r.resolved) {
      // An empty location counts as no address; it does not resolve to the base.
      EXPECT_FALSE(url.has_value()) << r.location;
      continue;
    }
    ASSERT_TRUE(url.has_value()) << r.location;
    EXPECT_EQ(url->Text(), r.resolved) << r.location;
  }
}

TEST(HttpRequest, RequestsNameTheServerAndCarryNoLineBreakOfAValue) {
  const THttpUrl url = *ParseHttpUrl("http://example.com:8080/a.qyb?v=1");
  // With false the request line carries only path and query. The given fields stand between Host
  // and Connection, and Host names the port because 8080 is not the default of http.
  EXPECT_EQ(BuildGetRequest(url, false, {{"User-Agent", "Q"}}),
            "GET /a.qyb?v=1 HTTP/1.1\r\nHost: example.com:8080\r\nUser-Agent: Q\r\nConnection: close\r\n\r\n");
  // A proxy is asked with the whole address.
  EXPECT_EQ(BuildGetRequest(url, true, {{"Proxy-Authorization", BasicCredentials("quill", "s3cret")}}),
            "GET http://example.com:8080/a.qyb?v=1 HTTP/1.1\r\nHost: example.com:8080\r\n"
            "Proxy-Authorization: Basic cXVpbGw6czNjcmV0\r\nConnection: close\r\n\r\n");
  // CONNECT names the port even when it is the default, which Text() would leave out, and nothing
  // of the path "/x" is sent.
  EXPECT_EQ(BuildConnectRequest(*ParseHttpUrl("https://example.com/x"), {}),
            "CONNECT example.com:443 HTTP/1.1\r\nHost: example.com:443\r\n\r\n");
  // The brackets have to come back here, since Host holds the bare "::1" and the port could not be
  // told from the address without them.
  EXPECT_EQ(BuildConnectRequest(*ParseHttpUrl("https://[::1]:8443/x"), {}),
            "CONNECT [::1]:8443 HTTP/1.1\r\nHost: [::1]:8443\r\n\r\n");
  // A field whose value would break the request is left out.
  EXPECT_EQ(BuildGetRequest(url, false, {{"Cookie", "a=1\r\nEvil: 1"}}).find("Evil"), std::string::npos);
  // Long credentials stay on one line.
  const std::string longCredentials = BasicCredentials(std::string(80, 'u'), std::string(80, 'p'));
  // User, colon and password make 161 bytes, which encode to 216 characters. That is well past the
  // 76 at which MIME style Base64 breaks its lines, and a break would split the header field.
  EXPECT_EQ(longCredentials.find_first_of("\r\n"), std::string::npos);
  // Skips "Basic ", five letters and a space, to decode the credentials alone.
  EXPECT_EQ(DecodeBase64(longCredentials.substr(6)), std::string(80, 'u') + ":" + std::string(80, 'p'));
}

// What one run of the reader came to. Status and body are taken only after the last Feed or Close,
// so a refused answer leaves them at 0 and empty and fills only the error.
struct Answer {
  int status = 0;
  std::string body;
  std::string error;  // the start of the message of a refused answer
};

// Feeds the bytes in pieces of `piece` (0: whole), then the close when
// `closeAfter`.
Answer Read(const std::string& bytes, size_t piece, uint64_t cap = 1000, bool closeAfter = true) {
  Answer a;
  THttpResponseReader reader(cap);
  try {
    size_t at = 0;
    // Stops at completion, so bytes behind a finished answer are not offered in a further piece.
    while (at < bytes.size() && !reader.Complete()) {
      // The last piece may be shorter: 12 bytes in pieces of 7 go in as 7 and 5.
      const size_t n = piece == 0 ? bytes.size() - at : std::min(piece, bytes.size() - at);
      const size_t used = reader.Feed(std::string_view(bytes).substr(at, n));
      // The reader may leave bytes untaken only when the answer is complete; otherwise it must
      // take the whole piece.
      if (used < n) EXPECT_TRUE(reader.Complete());
      at += used;
      // Without this, a reader that takes nothing and is not complete would keep the loop at the
      // same place for ever.
      if (used == 0) break;
    }
    // The close is what ends a body sent without a length, and what turns a body cut short into an
    // error. An answer already complete does not need it.
    if (closeAfter && !reader.Complete()) reader.Close();
    a.status = reader.Status();
    a.body = reader.Body();
  } catch (const EHttpError& e) {
    a.error = e.what();
  }
  return a;
}

TEST(HttpResponse, AnswersAreReadAlikeWhateverPiecesTheyArriveIn) {
  struct Row {
    const char* name;
    std::string bytes;
    int status;
    std::string body;
    const char* error;  // nullptr: read
  } rows[] = {
      {"length", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", 200, "hello", nullptr},
      {"bare line feeds", "HTTP/1.0 200 OK\nContent-Length: 2\n\nhi", 200, "hi", nullptr},
      {"to the close", "HTTP/1.1 200 OK\r\nServer: x\r\n\r\nuntil the end", 200, "until the end", nullptr},
      {"chunks", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5;ext=1\r\nhello\r\nA\r\n, world!!!\r\n0\r\nT: 1\r\n\r\n",
       200, "hello, world!!!", nullptr},
      {"chunks win over a length",
       "HTTP/1.1 200 OK\r\nContent-Length: 99\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nok\r\n0\r\n\r\n", 200, "ok", nullptr},
      {"interim answer first", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\nx", 200, "x", nullptr},
      {"no content", "HTTP/1.1 204 No Content\r\n\r\n", 204, "", nullptr},
      {"error status with body", "HTTP/1.1 404 Not Found\r\nContent-Length: 3\r\n\r\nno!", 404, "no!", nullptr},
      {"equal lengths twice", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\ncontent-length: 2\r\n\r\nab", 200, "ab", nullptr},
      {"not http", "SSH-2.0-OpenSSH\r\n\r\n", 0, "", "the answer is not HTTP"},
      {"no status", "HTTP/1.1 2x0 OK\r\n\r\n", 0, "", "the answer has no status"},
      {"nothing", "", 0, "", "the web server closed the connection without an answer"},
      {"short body", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc", 0, "", "the web server closed the connection before"},
      {"cut in the header", "HTTP/1.1 200 OK\r\nContent-Le", 0, "", "the web server closed the connection before"},
      {"two lengths", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\nabc", 0, "", "the web server sent two different lengths"},
      {"length not a number", "HTTP/1.1 200 OK\r\nContent-Length: 1e3\r\n\r\n", 0, "", "the web server sent a length that is not a number"},
      {"negative length", "HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n", 0, "", "the web server sent a length that is not a number"},
      {"length beyond the cap", "HTTP/1.1 200 OK\r\nContent-Length: 1001\r\n\r\n", 0, "", "the answer is larger than the program takes"},
      {"huge length", "HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999999\r\n\r\n", 0, "", "the web server sent a length that is not a number"},
      {"body to the close beyond the cap", "HTTP/1.1 200 OK\r\n\r\n" + std::string(1001, 'x'), 0, "", "the answer is larger than the program takes"},
      {"chunks beyond the cap", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3E8\r\n" + std::string(1000, 'x') + "\r\n1\r\nx\r\n0\r\n\r\n",
       0, "", "the answer is larger than the program takes"},
      {"chunk size not hexadecimal", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", 0, "", "the web server sent a chunk without a valid size"},
      {"chunk size overlong", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nFFFFFFFFFFFFFFFFF\r\n", 0, "", "the web server sent a chunk without a valid size"},
      {"chunk longer than its size", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nabc\r\n0\r\n\r\n", 0, "", "the web server sent a chunk longer than its size"},
      {"chunks cut", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nab", 0, "", "the web server closed the connection before"},
      {"unknown coding", "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\n\r\n", 0, "", "the web server sent the body in a coding"},
      {"folded field", "HTTP/1.1 200 OK\r\nX: a\r\n b\r\n\r\n", 0, "", "the web server sent a folded header line"},
      {"field without name", "HTTP/1.1 200 OK\r\n: a\r\n\r\n", 0, "", "the web server sent a header line without a name"},
      {"endless line", "HTTP/1.1 200 OK\r\nX: " + std::string(kMaxHttpLine, 'a'), 0, "", "the web server sent a line longer than"},
      {"too many fields", [] {
         // The lines are at most nine bytes long, so the refusal has to come from the limit on the
         // header as a whole and not from the one on a single line.
         std::string s = "HTTP/1.1 200 OK\r\n";
         for (int i = 0; i < 200; ++i) s += "X" + std::to_string(i) + ": v\r\n";
         return s + "\r\n";
       }(), 0, "", "the web server sent a header larger than"},
  };
  for (const Row& r : rows) {
    // Pieces of one byte part every CR from its LF and every digit of a length or chunk size from
    // the next; 2, 7 and 64 move the cuts elsewhere, and 0 feeds everything at once.
    for (size_t piece : {size_t(0), size_t(1), size_t(2), size_t(7), size_t(64)}) {
      const Answer a = Read(r.bytes, piece);
      if (r.error) {
        // rfind from position 0 can match only at the start, so this asks whether the message
        // begins with the expected text. An answer read without error has an empty message and
        // fails too.
        EXPECT_EQ(a.error.rfind(r.error, 0), 0u) << r.name << " in pieces of " << piece << ": " << a.error;
        continue;
      }
      EXPECT_EQ(a.error, "") << r.name << " in pieces of " << piece;
      EXPECT_EQ(a.status, r.status) << r.name << " in pieces of " << piece;
      EXPECT_EQ(a.body, r.body) << r.name << " in pieces of " << piece;
    }
  }
}

TEST(HttpResponse, FieldsAreFoundWithoutRegardToCaseAndWhatFollowsAnAnswerIsLeft) {
  THttpResponseReader reader(100);
  const std::string bytes =
      "HTTP/1.1 302 Found\r\nlocation:  /next  \r\nSet-Cookie: a=1; Path=/\r\nSET-COOKIE: b=2\r\nContent-Length: 0\r\n\r\nEXTRA";
  // A length of 0 completes the answer at the blank line, so the five bytes of "EXTRA" are not
  // counted as taken.
  EXPECT_EQ(reader.Feed(bytes), bytes.size() - 5);
  ASSERT_TRUE(reader.Complete());
  EXPECT_EQ(reader.Status(), 302);
  EXPECT_EQ(reader.Reason(), "Found");
  EXPECT_EQ(reader.Field("LOCATION"), "/next");
  // A repeated field gives one entry per line in the order sent, with the differing letter case of
  // the names ignored.
  EXPECT_EQ(reader.Fields("set-cookie"), (std::vector<std::string>{"a=1; Path=/", "b=2"}));
  EXPECT_FALSE(reader.Field("Server").has_value());
  EXPECT_EQ(reader.AnnouncedLength(), 0u);
}

TEST(HttpResponse, AProxysTunnelIsOpenWithItsHeader) {
  THttpResponseReader open(100, true);
  // The status line has 35 bytes and the two line ends 4, which makes 39. The two bytes after them
  // belong to the tunnel and must be left for whoever uses it.
  EXPECT_EQ(open.Feed("HTTP/1.1 200 Connection established\r\n\r\n\x16\x03"), 39u);
  EXPECT_TRUE(open.Complete());
  THttpResponseReader refused(100, true);
  // Only a successful answer ends with its header. A refusal is read like an ordinary answer, with
  // a body of the announced 4 bytes.
  refused.Feed("HTTP/1.1 407 Proxy Authentication Required\r\nContent-Length: 4\r\n\r\nauth");
  EXPECT_TRUE(refused.Complete());
  EXPECT_EQ(refused.Status(), 407);
  EXPECT_EQ(refused.Body(), "auth");
}

}  // namespace
}  // namespace qym
