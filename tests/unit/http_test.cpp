/*
 * Checks StatusText, CheckSecureURL and Get, the last mostly against a local server. The fixture
 * puts two files into a temporary project, and Serve starts a server on that folder with options
 * that script how single paths behave: a chosen status, a cut or stalled transfer, a delay, a
 * redirect. One distinction runs through the Get tests: an HTTP status such as 404 is still a
 * result, while broken transfers, exceeded limits and refusals by the sink come back as errors
 * that are matched by their text.
 */
#include "platform/http.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../support/http_server.h"
#include "platform/fs.h"
#include "support/temp_project.h"

namespace orvik::http {
namespace {

using orvik::testing::LocalHttpServer;
using ::testing::HasSubstr;
using ::testing::StartsWith;

class HttpTest : public support::TempProject {
 protected:
  void SetUp() override {
    Write("hello.txt", "hello, world\n");
    // Big enough to exceed the 1000-byte limit tested below and to be cut or stalled partway.
    Write("big.bin", std::string(200000, 'x'));
  }

  std::unique_ptr<LocalHttpServer> Serve(std::vector<std::string> args) {
    // The common options go in front, so whatever a test passes follows them.
    args.insert(args.begin(), {"--root", root_, "--lifetime", "60"});
    auto server = std::make_unique<LocalHttpServer>(args);
    // EXPECT and not ASSERT, because ASSERT_TRUE returns without a value and so cannot be used in
    // a function that returns one.
    EXPECT_TRUE(server->ok()) << server->error();
    return server;
  }
};

TEST(StatusTextTest, ServerPhraseFirstThenStandardTable) {
  // With an empty phrase the text comes from the table; a phrase that is given wins even if it is
  // unusual ("404 Nope"). 599 has no table entry, so the bare number is left, without a trailing
  // space.
  EXPECT_EQ(StatusText(404, ""), "404 Not Found");
  EXPECT_EQ(StatusText(401, ""), "401 Unauthorized");
  EXPECT_EQ(StatusText(200, "OK"), "200 OK");
  EXPECT_EQ(StatusText(404, "Nope"), "404 Nope");
  EXPECT_EQ(StatusText(599, ""), "599");
}

TEST(CheckSecureURLTest, HttpsOnlyExceptLoopback) {
  struct Case {
    std::string url;
    bool ok;
  };
  const std::vector<Case> cases = {
      {"https://releases.example.com/orvik", true},
      {"HTTPS://Example.COM/x", true},
      {"http://127.0.0.1:8080/versions.json", true},
      {"http://localhost/x", true},
      {"http://[::1]:9/x", true},
      {"http://LOCALHOST:1/", true},
      {"http://example.com/versions.json", false},
      {"http://127.0.0.1.example.com/", false},
      {"http://localhost.example.com/", false},
      {"http://127.0.0.1@example.com/", false},
      {"http://10.0.0.1/", false},
      {"ftp://127.0.0.1/x", false},
      {"file:///etc/passwd", false},
      {"releases.example.com/orvik", false},
      {"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CheckSecureURL(c.url).has_value(), c.ok) << c.url;
  }
  EXPECT_EQ(CheckSecureURL("http://example.com/v").error().Text(),
            "refusing insecure URL \"http://example.com/v\": only https is allowed (plain http "
            "only for 127.0.0.1, ::1 or localhost)");
}

TEST_F(HttpTest, RequireSecureRefusesBeforeAnyConnection) {
  // The .invalid domain is reserved and never resolves, so an attempt to connect would fail with a
  // different text from the one expected here.
  auto r = Get("http://example.invalid/versions.json", {.require_secure = true});
  ASSERT_FALSE(r);
  EXPECT_THAT(r.error().Text(), StartsWith("refusing insecure URL"));
}

TEST_F(HttpTest, BodyStatusAndReasonPhrases) {
  // The form is PATH=CODE, optionally followed by a colon and a phrase; "-" makes the server send
  // none. The paths need no file behind them.
  auto server = Serve({"--status", "/missing=404", "--status", "/blank=404:-", "--status",
                       "/custom=418:Short And Stout"});
  // Plain http passes require_secure here because the server's address is loopback.
  auto ok = Get(server->Url("/hello.txt"), {.require_secure = true});
  ASSERT_TRUE(ok) << ok.error().Text();
  EXPECT_EQ(ok->status_code, 200);
  EXPECT_EQ(ok->status_text, "200 OK");
  EXPECT_EQ(ok->body, "hello, world\n");

  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/missing", "404 Not Found"},
      {"/blank", "404 Not Found"},  // no phrase on the wire: from the table
      {"/custom", "418 Short And Stout"},
      {"/no-such-file", "404 Not Found"},
  };
  for (const auto& [path, text] : cases) {
    auto r = Get(server->Url(path));
    ASSERT_TRUE(r) << path << ": " << r.error().Text();
    EXPECT_EQ(r->status_text, text) << path;
  }
}

TEST_F(HttpTest, SendsRequestHeaders) {
  auto server = Serve({"--token", "s3cret"});
  // The request without the header must fail first; otherwise the 200 below would not prove that
  // the header was sent.
  auto denied = Get(server->Url("/user"), {.timeout_ms = 5000});
  ASSERT_TRUE(denied) << denied.error().Text();
  EXPECT_EQ(denied->status_text, "401 Unauthorized");
  auto allowed = Get(server->Url("/user"), {.headers = {"Authorization: token s3cret"}});
  ASSERT_TRUE(allowed) << allowed.error().Text();
  EXPECT_EQ(allowed->status_code, 200);
  EXPECT_THAT(allowed->body, HasSubstr("orvik-tester"));
}

TEST_F(HttpTest, SinkGetsOnlySuccessfulBodies) {
  auto server = Serve({"--status", "/gone=410"});
  std::string streamed;
  BodySink sink = [&](std::string_view chunk) -> Status {
    streamed.append(chunk);
    return Ok();
  };
  auto ok = Get(server->Url("/big.bin"), {}, sink);
  ASSERT_TRUE(ok) << ok.error().Text();
  EXPECT_EQ(streamed, std::string(200000, 'x'));
  EXPECT_TRUE(ok->body.empty());

  streamed.clear();
  // The sink is passed again but must stay untouched: the text of an unsuccessful answer lands in
  // body, so it cannot mix with downloaded data.
  auto gone = Get(server->Url("/gone"), {}, sink);
  ASSERT_TRUE(gone);
  EXPECT_EQ(gone->status_code, 410);
  EXPECT_TRUE(streamed.empty());
  EXPECT_EQ(gone->body, "status chosen by the test\n");

  // The sink's own error ends the transfer and comes back unchanged, without the "Get URL" prefix
  // that connection errors carry.
  auto refused = Get(server->Url("/big.bin"), {},
                     [](std::string_view) -> Status { return Fail("disk full"); });
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().Text(), "disk full");
}

TEST_F(HttpTest, CutTransferIsAnError) {
  auto server = Serve({"--cut", "/big.bin"});
  auto whole = Get(server->Url("/big.bin"));
  ASSERT_FALSE(whole);
  EXPECT_THAT(whole.error().Text(), HasSubstr("Transferred a partial file"));
  size_t streamed = 0;
  auto sunk = Get(server->Url("/big.bin"), {}, [&](std::string_view chunk) -> Status {
    streamed += chunk.size();
    return Ok();
  });
  // Chunks may have reached the sink before the cut shows, so a caller has to discard what it
  // stored when Get fails.
  ASSERT_FALSE(sunk);
  EXPECT_THAT(sunk.error().Text(), HasSubstr("Transferred a partial file"));
  EXPECT_LT(streamed, 200000u);
}

TEST_F(HttpTest, LimitsEndStalledAndSlowServers) {
  auto server = Serve({"--stall", "/big.bin", "--delay", "/hello.txt=30"});
  // Two separate limits: stall_seconds ends a transfer that hardly moves, timeout_ms one that
  // takes too long as a whole.
  auto stalled = Get(server->Url("/big.bin"), {.stall_seconds = 1});
  ASSERT_FALSE(stalled);
  EXPECT_THAT(stalled.error().Text(), HasSubstr("Operation too slow"));
  auto slow = Get(server->Url("/hello.txt"), {.timeout_ms = 300});
  ASSERT_FALSE(slow);
  EXPECT_THAT(slow.error().Text(),
              StartsWith("Get \"" + server->Url("/hello.txt") + "\": Timeout was reached"));
}

TEST_F(HttpTest, RedirectsAreFollowedWithinTheLimit) {
  auto server = Serve({"--redirect", "/old=/hello.txt", "--redirect", "/loop=/loop"});
  auto followed = Get(server->Url("/old"));
  ASSERT_TRUE(followed) << followed.error().Text();
  EXPECT_EQ(followed->body, "hello, world\n");
  // A limit of 0 means "do not follow" and returns the 302 itself. Running out of a positive
  // limit, as with /loop pointing at itself, is an error instead.
  auto kept = Get(server->Url("/old"), {.max_redirects = 0});
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->status_text, "302 Found");
  auto loop = Get(server->Url("/loop"), {.max_redirects = 3});
  ASSERT_FALSE(loop);
  EXPECT_THAT(loop.error().Text(), HasSubstr("Maximum (3) redirects followed"));
  EXPECT_THAT(loop.error().Text(), HasSubstr("redirect to \"/loop\" refused"));
}

TEST_F(HttpTest, ARefusedRedirectNamesWhereItPointed) {
  // The target's scheme is what rules it out. The error must carry both the requested URL and the
  // target; the reason after "refused: " is left open.
  auto server = Serve({"--redirect", "/away=ftp://127.0.0.1:9/release.bin"});
  auto away = Get(server->Url("/away"));
  ASSERT_FALSE(away);
  EXPECT_THAT(away.error().Text(),
              StartsWith("Get \"" + server->Url("/away") +
                         "\": redirect to \"ftp://127.0.0.1:9/release.bin\" refused: "));
}

TEST_F(HttpTest, BodyLimitAndRefusedConnection) {
  auto server = Serve({});
  auto big = Get(server->Url("/big.bin"), {.max_body_bytes = 1000});
  ASSERT_FALSE(big);
  EXPECT_THAT(big.error().Text(), HasSubstr("response body exceeds 1000 bytes"));

  // A port that was free a moment ago: nothing listens there.
  int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  // sin_port is still 0, so bind lets the kernel pick a free port and getsockname writes it back
  // into addr. It is in network byte order, hence the ntohs below.
  ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&addr), len), 0);
  ASSERT_EQ(::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len), 0);
  ::close(s);
  std::string url = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/";
  auto refused = Get(url, {.connect_timeout_ms = 2000});
  ASSERT_FALSE(refused);
  EXPECT_THAT(refused.error().Text(), StartsWith("Get \"" + url + "\": Couldn't connect"));
}

}  // namespace
}  // namespace orvik::http
