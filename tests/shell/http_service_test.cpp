/*
 * Runs the HTTP service's fetch commands against a local libsoup HTTPS server whose certificate is
 * signed by a CA that openssl makes when the suite starts. HttpServiceTest::SetUpTestSuite builds
 * the certificates and the server once and records its port, and SetUp skips every test when
 * openssl failed. Each test makes a service that trusts that CA, then calls "fetch" with the
 * request record URL-escaped into the client-config argument. It then calls "fetch_send" to get
 * the response head and a body rid, and reads the body through "fetch_read_body" until the end
 * marker. The serve handler answers by path, while CountingServer and OutsideListener sit outside
 * the call scope and count any connection that reaches them.
 */
#include <libsoup/soup.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "../../shell/src/services/http.hpp"
#include "gtk/gobject_ptr.hpp"
#include "service_harness.hpp"

namespace shell::testing {
namespace {

namespace fs = std::filesystem;
using namespace shell::services;

// Reads the whole file in binary mode into one string, so tests can compare the cookie file's
// exact text.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A throw-away CA and a server certificate for 127.0.0.1 signed by it, made
// with openssl for this run.
struct TestCertificates {
  // Working folder for the generated files; the constructor sets ca, cert and key to paths inside
  // it.
  ScratchDir dir;
  std::string ca, cert, key;
  // True only when the whole openssl chain exited with status 0; SetUp skips each test otherwise.
  bool ok = false;
  TestCertificates() {
    ca = dir / "ca.pem";
    cert = dir / "server.pem";
    key = dir / "server.key";
    std::string d = dir.path();
    // Gives the server certificate an IP and a DNS subjectAltName, so the client can verify it for
    // the loopback address it connects to.
    std::ofstream(d + "/san.ext") << "subjectAltName=IP:127.0.0.1,DNS:localhost\n";
    // The steps are joined with && so the first failure stops the chain: a self-signed CA with
    // CA:TRUE and keyCertSign, then a server key and signing request, then the CA's signature with
    // the SAN extension added.
    std::string script =
        "cd '" + d +
        "' && "
        "openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 -subj /CN=test-ca "
        "-addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign && "
        "openssl req -newkey rsa:2048 -nodes -keyout server.key -out server.csr -subj /CN=127.0.0.1 && "
        "openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out server.pem -days 2 "
        "-extfile san.ext";
    // The subshell's output is discarded, and its exit status alone decides ok; std::system
    // returns 0 only when the shell reported success.
    ok = std::system(("(" + script + ") >/dev/null 2>&1").c_str()) == 0;
  }
};

// Builds a JSON array of 20000 quoted numbers, such as ["0","1",...]. The body is long enough that
// the service must return it in more than one piece.
std::string big_json() {
  std::string s = "[";
  for (int i = 0; i < 20000; ++i) s += (i ? ",\"" : "\"") + std::to_string(i) + "\"";
  return s + "]";
}

// One handler for every path, chosen by comparing the path text. respond sets the status, and
// attaches a copied body only when a content type is given, so the 204 and 302 answers carry no
// body.
void serve(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable* query, gpointer) {
  std::string p = path;
  auto* headers = soup_server_message_get_response_headers(msg);
  auto respond = [&](unsigned status, const std::string& type, const std::string& body) {
    soup_server_message_set_status(msg, status, nullptr);
    if (!type.empty())
      soup_server_message_set_response(msg, type.c_str(), SOUP_MEMORY_COPY, body.data(), body.size());
  };
  if (p == "/json") {
    respond(200, "application/json", big_json());
  } else if (p == "/empty") {
    respond(204, "", "");
  } else if (p.starts_with("/redirect/")) {
    // Parses the text after the 10-character "/redirect/" prefix. /redirect/3 points to
    // /redirect/2 and so on, so N means N hops before /redirect/0 answers "done"; text that is not
    // a number parses as 0 and answers at once.
    int n = std::atoi(p.c_str() + 10);
    if (n == 0) return respond(200, "text/plain", "done");
    soup_message_headers_replace(headers, "Location", ("/redirect/" + std::to_string(n - 1)).c_str());
    respond(302, "", "");
  } else if (p == "/set-cookie") {
    // One cookie has Max-Age and one is a session cookie, so the persistence test can check that
    // only the first is saved.
    soup_message_headers_append(headers, "Set-Cookie", "token=abc; Max-Age=3600; Path=/");
    soup_message_headers_append(headers, "Set-Cookie", "session=only; Path=/");
    respond(200, "text/plain", "set");
  } else if (p == "/echo-cookie") {
    // Returns the Cookie header exactly as received, or an empty body when the client sent none.
    const char* cookie = soup_message_headers_get_one(soup_server_message_get_request_headers(msg), "Cookie");
    respond(200, "text/plain", cookie ? cookie : "");
  } else if (p == "/echo") {
    // Answers "METHOD TAG BODY". For example, a POST with X-Tag t1 and body "payload bytes" gives
    // "POST t1 payload bytes". The body is copied with its explicit length, so it need not end in
    // a NUL.
    auto* body = soup_server_message_get_request_body(msg);
    const char* tag = soup_message_headers_get_one(soup_server_message_get_request_headers(msg), "X-Tag");
    respond(200, "text/plain",
            std::string(soup_server_message_get_method(msg)) + " " + (tag ? tag : "") + " " +
                std::string(body->data ? body->data : "", static_cast<std::size_t>(body->length)));
  } else if (p == "/via") {
    respond(200, "text/plain", "proxied");
  } else if (p == "/away") {
    // Redirects to ?to= with the status ?status= (302 unless given).
    const char* to = query ? static_cast<const char*>(g_hash_table_lookup(query, "to")) : nullptr;
    // With no ?status= the status is 302, and with no ?to= the Location is "/"; atoi turns "307"
    // into 307.
    const char* status = query ? static_cast<const char*>(g_hash_table_lookup(query, "status")) : nullptr;
    soup_message_headers_replace(headers, "Location", to ? to : "/");
    respond(status ? static_cast<unsigned>(std::atoi(status)) : 302, "", "");
  } else if (p == "/echo-framing") {
    // Reports the Host, Content-Length and X-Tag the server received, with "-" for each absent
    // one, so a test can see which headers set by the caller got through.
    auto* request = soup_server_message_get_request_headers(msg);
    const char* host = soup_message_headers_get_one(request, "Host");
    const char* length = soup_message_headers_get_one(request, "Content-Length");
    const char* tag = soup_message_headers_get_one(request, "X-Tag");
    respond(200, "text/plain",
            std::string(host ? host : "-") + " " + (length ? length : "-") + " " + (tag ? tag : "-"));
  } else {
    respond(404, "text/plain", "missing");
  }
}

// The certificates, server and port are statics shared by the whole suite; app_ and cache_ are
// made fresh for each test.
class HttpServiceTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // certs_ is always allocated, so SetUp can read ok even when openssl failed; the server is
    // made only when ok is true.
    certs_ = new TestCertificates();
    if (!certs_->ok) return;
    ErrorSlot error;
    auto certificate = GObjectPtr<GTlsCertificate>::adopt(
        g_tls_certificate_new_from_files(certs_->cert.c_str(), certs_->key.c_str(), error.out()));
    ASSERT_TRUE(certificate) << error.message();
    server_ = soup_server_new("tls-certificate", certificate.get(), nullptr);
    // A null path registers serve for every path on the server.
    soup_server_add_handler(server_, nullptr, serve, nullptr, nullptr);
    ASSERT_TRUE(soup_server_listen_local(
        server_, 0, SoupServerListenOptions(SOUP_SERVER_LISTEN_HTTPS | SOUP_SERVER_LISTEN_IPV4_ONLY),
        error.out()))
        << error.message();
    // Only the first listening URI is read for its port; the list is freed with an unref of each
    // GUri.
    GSList* uris = soup_server_get_uris(server_);
    port_ = static_cast<unsigned>(g_uri_get_port(static_cast<GUri*>(uris->data)));
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
  }
  static void TearDownTestSuite() {
    // server_ stays null when the certificates could not be made.
    if (server_) g_object_unref(server_);
    delete certs_;
  }
  void SetUp() override {
    if (!certs_->ok) GTEST_SKIP() << "openssl could not make the test certificates";
  }

  // Builds an HTTPS URL on the loopback address and the suite's port, such as path "/json" on the
  // chosen port.
  std::string url(const std::string& path) const {
    return "https://127.0.0.1:" + std::to_string(port_) + path;
  }
  // The default scope allows every path under the test server's origin and denies nothing.
  CallScope scope() const { return CallScope{{{{"url", url("/*")}}}, {}}; }

  // The service trusts only the generated CA. The FakeApp is kept in app_ so it lives as long as
  // the test, and each call replaces the previous one. setup gets the cache folder where the
  // cookie file lives.
  std::unique_ptr<Service> make_service(const std::string& cache_dir) {
    auto service = services::make_http_service({certs_->ca});
    app_ = std::make_unique<FakeApp>(cache_dir);
    service->setup(*app_);
    return service;
  }

  // Dumps the request record as JSON, percent-escapes it with no reserved characters left bare,
  // and passes it as the client-config argument of "fetch".
  static std::map<std::string, std::string> config(const Json& record) {
    auto text = record.dump();
    GCharPtr escaped(g_uri_escape_string(text.c_str(), nullptr, FALSE));
    return {{"client-config", escaped.get()}};
  }

  // Two steps: "fetch" returns a request rid, and a failure there is returned as is; "fetch_send"
  // with that rid returns the head with status, statusText, final url, headers and a body rid. The
  // optional scope applies to the first call only.
  Reply fetch(Service& s, const Json& record, Bytes body = {}, const std::optional<CallScope>& sc = {}) {
    auto rid = call(s, "fetch", std::move(body), sc.value_or(scope()), config(record));
    if (!rid.ok) return rid;
    return call(s, "fetch_send", Json{{"rid", rid.json()}}, scope());
  }

  // Reads a body piece by piece; `pieces` counts the pieces that held bytes.
  std::string read_all(Service& s, const Json& rid, int* pieces = nullptr) {
    // The last byte of each piece is a flag. A piece whose flag is 1 marks the end and must be
    // that one byte alone; any other piece is data followed by its flag byte, which is dropped.
    std::string out;
    // Caps the loop at 10000 reads, so a body that never ends cannot hang the test.
    for (int guard = 0; guard < 10000; ++guard) {
      auto piece = call(s, "fetch_read_body", Json{{"rid", rid}}, scope());
      EXPECT_TRUE(piece.ok) << piece.text();
      if (!piece.ok) break;
      const Bytes& b = piece.bytes();
      EXPECT_FALSE(b.empty());
      if (b.empty() || b.back() == 1) {
        EXPECT_EQ(b.size(), 1u) << "the end marker comes alone";
        break;
      }
      out.append(b.begin(), b.end() - 1);
      if (pieces) ++*pieces;
    }
    return out;
  }

  static TestCertificates* certs_;
  static SoupServer* server_;
  static unsigned port_;
  std::unique_ptr<FakeApp> app_;
  ScratchDir cache_;
};

// Out-of-class definitions of the suite-wide statics, null and 0 until SetUpTestSuite runs.
TestCertificates* HttpServiceTest::certs_ = nullptr;
SoupServer* HttpServiceTest::server_ = nullptr;
unsigned HttpServiceTest::port_ = 0;

// The header list is checked as name/value pairs, and the body must come back exactly after being
// split into more than one piece.
TEST_F(HttpServiceTest, JsonBodyIsReadInPieces) {
  auto s = make_service(cache_.path());
  auto head = fetch(*s, {{"method", "GET"}, {"url", url("/json")}, {"headers", Json::array()}});
  ASSERT_TRUE(head.ok) << head.text();
  EXPECT_EQ(head.json()["status"], 200);
  EXPECT_EQ(head.json()["statusText"], "OK");
  EXPECT_EQ(head.json()["url"], url("/json"));
  EXPECT_TRUE(head.json()["headers"].dump().find("[\"Content-Type\",\"application/json\"]") !=
              std::string::npos)
      << head.json()["headers"].dump();
  int pieces = 0;
  EXPECT_EQ(read_all(*s, head.json()["rid"], &pieces), big_json());
  EXPECT_GT(pieces, 1);
  // The body is gone once read to its end.
  EXPECT_FALSE(call(*s, "fetch_read_body", Json{{"rid", head.json()["rid"]}}).ok);
}

// A 204 still returns a body rid; once fetch_cancel_body releases it, reading from it fails.
TEST_F(HttpServiceTest, NoContentAndBodyRelease) {
  auto s = make_service(cache_.path());
  auto head = fetch(*s, {{"method", "GET"}, {"url", url("/empty")}, {"headers", Json::array()}});
  ASSERT_TRUE(head.ok) << head.text();
  EXPECT_EQ(head.json()["status"], 204);
  auto released = call(*s, "fetch_cancel_body", Json{{"rid", head.json()["rid"]}});
  EXPECT_TRUE(released.ok);
  EXPECT_FALSE(call(*s, "fetch_read_body", Json{{"rid", head.json()["rid"]}}).ok);
}

// The X-Tag header, the POST method and the request bytes all reach the server, as the /echo body
// shows.
TEST_F(HttpServiceTest, RequestBodyHeadersAndMethod) {
  auto s = make_service(cache_.path());
  std::string text = "payload bytes";
  auto head = fetch(
      *s,
      {{"method", "POST"}, {"url", url("/echo")}, {"headers", Json::array({Json::array({"X-Tag", "t1"})})}},
      Bytes(text.begin(), text.end()));
  ASSERT_TRUE(head.ok) << head.text();
  EXPECT_EQ(read_all(*s, head.json()["rid"]), "POST t1 payload bytes");

  auto pair = [](const std::string& n, const std::string& v) { return Json::array({Json::array({n, v})}); };
  using namespace std::string_literals;
  // Each bad header list must be refused by "fetch" itself with the exact text, before any request
  // is sent.
  struct Bad {
    Json headers;
    std::string text;
  } bad[] = {
      {pair("Bad Name", "v"), "invalid header name: Bad Name"},
      // Cut at the NUL, the name would be a forbidden header.
      {pair("Cookie\0x"s, "a=1"), "invalid header name: Cookie\0x"s},
      {pair("X-Ok", "a\r\nInjected: 1"), "invalid value for header X-Ok"},
      {Json::array({"x"}),
       "invalid args `headers` for command `fetch`: expected a list of name and value pairs"},
  };
  // The scope is the default one, so only the header checks can refuse these calls.
  for (const auto& b : bad) {
    auto refused = call(*s, "fetch", Bytes{}, scope(),
                        config({{"method", "GET"}, {"url", url("/echo")}, {"headers", b.headers}}));
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.text(), b.text);
  }
}

// /redirect/10 needs ten hops and succeeds, while /redirect/11 needs eleven and fails, which puts
// the limit at exactly ten.
TEST_F(HttpServiceTest, TenRedirectsAreFollowedAndTheEleventhFails) {
  auto s = make_service(cache_.path());
  auto ten = fetch(*s, {{"method", "GET"}, {"url", url("/redirect/10")}, {"headers", Json::array()}});
  ASSERT_TRUE(ten.ok) << ten.text();
  EXPECT_EQ(ten.json()["status"], 200);
  // The head reports the URL after the last redirect, not the one requested.
  EXPECT_EQ(ten.json()["url"], url("/redirect/0"));
  EXPECT_EQ(read_all(*s, ten.json()["rid"]), "done");

  auto eleven = fetch(*s, {{"method", "GET"}, {"url", url("/redirect/11")}, {"headers", Json::array()}});
  EXPECT_FALSE(eleven.ok);
  EXPECT_EQ(eleven.text(), "too many redirects (more than 10)");

  // With redirections switched off the redirect itself is the answer.
  auto none = fetch(
      *s,
      {{"method", "GET"}, {"url", url("/redirect/1")}, {"headers", Json::array()}, {"maxRedirections", 0}});
  // maxRedirections 0 makes the first 302 the answer instead of a failure.
  ASSERT_TRUE(none.ok) << none.text();
  EXPECT_EQ(none.json()["status"], 302);
}

// The scope allows one HTTPS site only. The loopback server, a host that merely begins with the
// allowed host, the same host over plain http, and text that is no URL are all refused with the
// same message.
TEST_F(HttpServiceTest, UrlsOutsideTheScopeAreRefused) {
  auto s = make_service(cache_.path());
  CallScope site{{{{"url", "https://www.harrowdyne.com/*"}}}, {}};
  for (const std::string& u : {url("/json"), std::string("https://www.harrowdyne.com.evil.example/"),
                               std::string("http://www.harrowdyne.com/"), std::string("not a url")}) {
    auto r =
        call(*s, "fetch", Bytes{}, site, config({{"method", "GET"}, {"url", u}, {"headers", Json::array()}}));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.text(), "url not allowed on the configured scope: " + u);
  }
  // A fetch with no client-config argument at all is refused too.
  auto missing = call(*s, "fetch", Bytes{}, site, {});
  EXPECT_FALSE(missing.ok);
}

// This service is given no extra CA, so the server's certificate does not verify and the fetch
// fails.
TEST_F(HttpServiceTest, UntrustedCertificateFails) {
  auto service = services::make_http_service({});
  FakeApp app(cache_.path());
  service->setup(app);
  auto head = fetch(*service, {{"method", "GET"}, {"url", url("/json")}, {"headers", Json::array()}});
  EXPECT_FALSE(head.ok);
}

// Numbers that name no live resource give the "unknown ... id" texts, while a negative number or a
// string is not a resource id at all.
TEST_F(HttpServiceTest, ResourceIdsThatNameNothingAreRefused) {
  auto s = make_service(cache_.path());
  struct Case {
    const char* command;
    Json rid;
    std::string text;
  } cases[] = {
      {"fetch_send", 77, "unknown request id 77"},
      {"fetch_cancel", 77, "unknown request id 77"},
      {"fetch_read_body", 77, "unknown response body id 77"},
      {"fetch_cancel_body", 77, "unknown response body id 77"},
      {"fetch_send", -1, "invalid args `rid` for command `fetch_send`: expected a resource id"},
      {"fetch_read_body", "1", "invalid args `rid` for command `fetch_read_body`: expected a resource id"},
  };
  for (const auto& c : cases) {
    auto r = call(*s, c.command, Json{{"rid", c.rid}}, scope());
    EXPECT_FALSE(r.ok) << c.command;
    EXPECT_EQ(r.text(), c.text) << c.command;
  }
}

// start_call begins fetch_send without waiting for it; cancelling the same rid while it runs makes
// the send end with "Request cancelled". The record has no headers key, so that key is optional.
TEST_F(HttpServiceTest, CancelledRequestRejectsItsSend) {
  auto s = make_service(cache_.path());
  auto rid = call(*s, "fetch", Bytes{}, scope(), config({{"method", "GET"}, {"url", url("/json")}}));
  ASSERT_TRUE(rid.ok);
  auto pending = start_call(*s, "fetch_send", Json{{"rid", rid.json()}}, scope());
  EXPECT_TRUE(call(*s, "fetch_cancel", Json{{"rid", rid.json()}}).ok);
  auto sent = wait(pending);
  EXPECT_FALSE(sent.ok);
  EXPECT_EQ(sent.text(), "Request cancelled");
}

TEST_F(HttpServiceTest, CookiesPersistAcrossRuns) {
  {
    // The nested cache folder is made during setup, and the cookie file exists right after setup,
    // before any request.
    auto first = make_service(cache_ / "deep/app");
    EXPECT_TRUE(fs::is_regular_file(cache_ / "deep/app/.cookies"));
    auto set = fetch(*first, {{"method", "GET"}, {"url", url("/set-cookie")}});
    ASSERT_TRUE(set.ok) << set.text();
    auto echo = fetch(*first, {{"method", "GET"}, {"url", url("/echo-cookie")}});
    ASSERT_TRUE(echo.ok);
    std::string sent = read_all(*first, echo.json()["rid"]);
    EXPECT_NE(sent.find("token=abc"), std::string::npos) << sent;
    EXPECT_NE(sent.find("session=only"), std::string::npos) << sent;
    // on_exit writes the cookie store to the file.
    first->on_exit();
  }
  std::string file = slurp(cache_ / "deep/app/.cookies");
  // The persistent cookie is saved with its domain, path and an expiry taken from Max-Age.
  EXPECT_NE(file.find("token=abc; Domain=127.0.0.1; Path=/; Expires="), std::string::npos) << file;
  EXPECT_EQ(file.find("session=only"), std::string::npos) << "session cookies end with the run";

  // A new service reading the same file sends back only the persistent cookie.
  auto second = make_service(cache_ / "deep/app");
  auto echo = fetch(*second, {{"method", "GET"}, {"url", url("/echo-cookie")}});
  ASSERT_TRUE(echo.ok);
  EXPECT_EQ(read_all(*second, echo.json()["rid"]), "token=abc");
}

// A file that is not valid JSON loads as an empty store rather than failing setup, and on_exit
// overwrites it with an empty JSON array.
TEST_F(HttpServiceTest, DamagedCookieFileGivesAnEmptyStoreAndIsReplaced) {
  fs::create_directories(cache_ / "app");
  std::ofstream(cache_ / "app/.cookies") << "{not json";
  auto s = make_service(cache_ / "app");
  auto echo = fetch(*s, {{"method", "GET"}, {"url", url("/echo-cookie")}});
  ASSERT_TRUE(echo.ok);
  EXPECT_EQ(read_all(*s, echo.json()["rid"]), "");
  s->on_exit();
  EXPECT_EQ(slurp(cache_ / "app/.cookies"), "[]");
}

TEST_F(HttpServiceTest, BlockedCacheFolderFailsSetup) {
  std::ofstream(cache_ / "file") << "x";
  // A regular file used as the cache folder, or as a parent of it, makes setup throw
  // ServiceInitError with a message that names the folder.
  for (const std::string& dir : {cache_ / "file", cache_ / "file/below"}) {
    auto service = services::make_http_service({});
    FakeApp app(dir);
    try {
      service->setup(app);
      ADD_FAILURE() << "setup went through for " << dir;
    } catch (const ServiceInitError& e) {
      EXPECT_NE(std::string(e.what()).find(dir), std::string::npos) << e.what();
    }
  }
  // Nor can a folder or a FIFO where the file should be: the start fails at
  // once instead of waiting for a writer to the FIFO.
  fs::create_directories(cache_ / "folder/.cookies");
  fs::create_directories(cache_ / "fifo");
  // mkfifo makes a named pipe where the cookie file should be.
  ASSERT_EQ(::mkfifo((cache_ / "fifo/.cookies").c_str(), 0600), 0);
  const std::pair<fs::path, std::string> cases[] = {{cache_ / "folder", "Is a directory"},
                                                    {cache_ / "fifo", "not a regular file"}};
  for (const auto& [dir, reason] : cases) {
    auto service = services::make_http_service({});
    FakeApp app(dir);
    try {
      service->setup(app);
      ADD_FAILURE() << "setup went through for " << dir;
    } catch (const ServiceInitError& e) {
      // The message names the cookie file path and gives the reason for each case.
      EXPECT_EQ(std::string(e.what()),
                "cannot open the cookie file " + (dir / ".cookies").string() + ": " + reason);
    }
  }
}

// After a cookie is set, the file is replaced by a folder. on_exit must not throw, and it leaves
// the folder in place.
TEST_F(HttpServiceTest, UnwritableCookieFileAtExitIsIgnored) {
  auto s = make_service(cache_ / "app");
  ASSERT_TRUE(fetch(*s, {{"method", "GET"}, {"url", url("/set-cookie")}}).ok);
  fs::remove(cache_ / "app/.cookies");
  fs::create_directory(cache_ / "app/.cookies");
  EXPECT_NO_THROW(s->on_exit());
  EXPECT_TRUE(fs::is_directory(cache_ / "app/.cookies"));
}

TEST_F(HttpServiceTest, ProxyFromTheRequestRecord) {
  // A plain HTTP server with the same handler, so a GET for /via sent through it answers
  // "proxied".
  SoupServer* proxy = soup_server_new(nullptr, nullptr);
  soup_server_add_handler(proxy, nullptr, serve, nullptr, nullptr);
  ErrorSlot error;
  ASSERT_TRUE(soup_server_listen_local(proxy, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, error.out()))
      << error.message();
  GSList* uris = soup_server_get_uris(proxy);
  auto proxy_port = static_cast<unsigned>(g_uri_get_port(static_cast<GUri*>(uris->data)));
  g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));

  auto s = make_service(cache_.path());
  // Nothing listens on port 9; only the proxy can answer. The proxy is where
  // the client connects, so the scope must admit it too.
  const std::string proxy_url = "http://127.0.0.1:" + std::to_string(proxy_port);
  CallScope plain{{{{"url", "http://127.0.0.1:9/*"}}, {{"url", proxy_url + "/*"}}}, {}};
  // The "all" key routes every scheme through the proxy.
  Json record = {{"method", "GET"}, {"url", "http://127.0.0.1:9/via"}, {"proxy", {{"all", proxy_url}}}};
  auto rid = call(*s, "fetch", Bytes{}, plain, config(record));
  ASSERT_TRUE(rid.ok) << rid.text();
  auto head = call(*s, "fetch_send", Json{{"rid", rid.json()}});
  ASSERT_TRUE(head.ok) << head.text();
  EXPECT_EQ(read_all(*s, head.json()["rid"]), "proxied");

  // This scope admits the target but not the proxy, so each record below is refused with its own
  // text, whether the proxy is out of scope or badly formed.
  CallScope target_only{{{{"url", "http://127.0.0.1:9/*"}}}, {}};
  struct Case {
    Json proxy;
    std::string text;
  } refused[] = {
      {{{"all", proxy_url}}, "url not allowed on the configured scope: " + proxy_url},
      {{{"https", {{"url", proxy_url}, {"noProxy", "x"}}}},
       "url not allowed on the configured scope: " + proxy_url},
      {{{"all", "not a url"}}, "invalid args `proxy` for command `fetch`: invalid proxy url not a url"},
      {{{"http", {{"noProxy", "x"}}}}, "invalid args `proxy` for command `fetch`: a proxy needs a url"},
  };
  for (const auto& c : refused) {
    Json bad = {{"method", "GET"}, {"url", "http://127.0.0.1:9/via"}, {"proxy", c.proxy}};
    auto r = call(*s, "fetch", Bytes{}, target_only, config(bad));
    EXPECT_FALSE(r.ok) << c.proxy.dump();
    EXPECT_EQ(r.text(), c.text);
  }
  g_object_unref(proxy);
}

// A plain HTTP server outside the scope that counts what reaches it.
struct CountingServer {
  // Answers every path with a fixed 7-byte JSON string and counts the requests.
  SoupServer* server = soup_server_new(nullptr, nullptr);
  int hits = 0;
  unsigned port = 0;
  CountingServer() {
    soup_server_add_handler(
        server, nullptr,
        +[](SoupServer*, SoupServerMessage* msg, const char*, GHashTable*, gpointer self) {
          ++static_cast<CountingServer*>(self)->hits;
          soup_server_message_set_status(msg, 200, nullptr);
          soup_server_message_set_response(msg, "application/json", SOUP_MEMORY_STATIC, "\"9.9.9\"", 7);
        },
        this, nullptr);
    ErrorSlot error;
    EXPECT_TRUE(soup_server_listen_local(server, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, error.out()))
        << error.message();
    GSList* uris = soup_server_get_uris(server);
    port = static_cast<unsigned>(g_uri_get_port(static_cast<GUri*>(uris->data)));
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
  }
  ~CountingServer() { g_object_unref(server); }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port) + "/version"; }
};

TEST_F(HttpServiceTest, RedirectTargetsAreHeldToTheScope) {
  auto s = make_service(cache_.path());
  CountingServer outside;
  // Escapes the whole target URL, reserved characters included, so it fits as one ?to= value.
  GCharPtr escaped(g_uri_escape_string(outside.url().c_str(), nullptr, TRUE));
  struct Case {
    std::string method, status;
    Bytes body;
  } cases[] = {{"GET", "302", {}}, {"POST", "307", {'p', 'w'}}, {"PUT", "308", {'p', 'w'}}};
  for (const auto& c : cases) {
    Json record = {{"method", c.method},
                   {"url", url("/away?status=" + c.status + "&to=" + escaped.get())},
                   {"headers", Json::array({Json::array({"X-Tag", "secret"})})}};
    auto r = fetch(*s, record, c.body);
    EXPECT_FALSE(r.ok) << c.status;
    // The refusal names the redirect target, not the URL first requested.
    EXPECT_EQ(r.text(), "url not allowed on the configured scope: " + outside.url());
  }
  // Zero hits shows each redirect was judged before any connection to the target was made.
  EXPECT_EQ(outside.hits, 0);

  // Within the scope the redirect is followed.
  GCharPtr inside(g_uri_escape_string(url("/echo").c_str(), nullptr, TRUE));
  // A 307 that stays in scope keeps the POST method, the X-Tag header and the body, giving "POST
  // t2 ok".
  auto followed = fetch(*s,
                        {{"method", "POST"},
                         {"url", url("/away?status=307&to=") + inside.get()},
                         {"headers", Json::array({Json::array({"X-Tag", "t2"})})}},
                        Bytes{'o', 'k'});
  ASSERT_TRUE(followed.ok) << followed.text();
  EXPECT_EQ(followed.json()["url"], url("/echo"));
  EXPECT_EQ(read_all(*s, followed.json()["rid"]), "POST t2 ok");
}

// A bare TCP listener on 127.0.0.1 that counts the connections reaching it:
// a proxy's TLS hello as much as a request.
struct OutsideListener {
  GObjectPtr<GSocketService> service = GObjectPtr<GSocketService>::adopt(g_socket_service_new());
  int hits = 0;
  unsigned port = 0;
  OutsideListener() {
    // Port 0 asks the system for a free port, and the address actually bound is written to bound.
    auto any = GObjectPtr<GSocketAddress>::adopt(g_inet_socket_address_new_from_string("127.0.0.1", 0));
    GSocketAddress* bound = nullptr;
    ErrorSlot error;
    EXPECT_TRUE(g_socket_listener_add_address(G_SOCKET_LISTENER(service.get()), any.get(),
                                              G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP, nullptr, &bound,
                                              error.out()))
        << error.message();
    if (bound) port = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound));
    // Only the port was needed from the bound address, so it is released here.
    g_clear_object(&bound);
    g_signal_connect(
        service.get(), "incoming",
        G_CALLBACK(+[](GSocketService*, GSocketConnection*, GObject*, gpointer self) -> gboolean {
          ++static_cast<OutsideListener*>(self)->hits;
          return FALSE;  // the connection is closed at once
        }),
        this);
    // Starts accepting connections; each one runs the incoming handler, which counts it.
    g_socket_service_start(service.get());
  }
  // Stopping and closing the listener frees the port before the next test.
  ~OutsideListener() {
    g_socket_service_stop(service.get());
    g_socket_listener_close(G_SOCKET_LISTENER(service.get()));
  }
};

// Each URL the client connects to (the request's, a redirect's, a proxy's) is
// read once: the scope judges that reading and GLib is given its canonical
// text. The scope admits everything but the listener's address, so any
// second reading that finds the listener shows as a hit.
TEST_F(HttpServiceTest, WhatTheScopeAdmitsIsWhatIsConnectedTo) {
  auto s = make_service(cache_.path());
  OutsideListener outside;
  const std::string p = std::to_string(outside.port);
  // A one-character string holding a NUL, since a string literal would end at the NUL.
  const std::string nul("\0", 1);
  // Allows any URL of any scheme, host and port, and denies only the listener's address.
  CallScope all_but_outside{{{{"url", "*://*:*"}}}, {{{"url", "*://127.0.0.1:" + p}}}};
  const std::string to = "http://127.0.0.1:9/via";  // nothing listens there
  auto via = [&](const Json& proxy) {
    return Json{{"method", "GET"}, {"url", to}, {"proxy", {{"all", proxy}}}};
  };
  auto get = [](const std::string& u) { return Json{{"method", "GET"}, {"url", u}}; };
  GCharPtr backslash(
      g_uri_escape_string(("https://localhost\\@127.0.0.1:" + p + "/").c_str(), nullptr, TRUE));
  const std::string bad_proxy = "invalid args `proxy` for command `fetch`: ";
  // An empty text means any refusal will do; in every case the check is that the listener got no
  // connection.
  struct Case {
    Json record;
    std::string text;  // the refusal, when the call is refused before it connects
  } cases[] = {
      {via("http://127.0.0.1:" + p), "url not allowed on the configured scope: http://127.0.0.1:" + p},
      // The scope reads host localhost (a backslash ends a special URL's
      // authority; a NUL is no end of text); GLib read 127.0.0.1.
      {via("https://localhost\\@127.0.0.1:" + p), ""},
      {via("https://127.0.0.1:" + p + nul + "@localhost/"),
       bad_proxy + "invalid proxy url https://127.0.0.1:" + p +
           "\\u0000@localhost/: the url holds a control character"},
      {via({{"url", "https://localhost\\@127.0.0.1:" + p},
            {"basicAuth", {{"username", "u"}, {"password", "p"}}}}),
       ""},
      {via({{"url", "http://localhost:1"},
            {"basicAuth", {{"username", "u"}, {"password", "a" + nul + "b"}}}}),
       bad_proxy + "the proxy's basicAuth holds a control character"},
      // The scope sees no host in a URL without an authority of the web's kind.
      {via("socks5://127.0.0.1:" + p), bad_proxy + "proxy scheme socks5 is not supported"},
      {get("https://127.0.0.1:" + p + nul + "@localhost/"),
       "invalid url https://127.0.0.1:" + p + "\\u0000@localhost/: the url holds a control character"},
      {get("https://local\thost@127.0.0.1:" + p + "/"),
       "invalid url https://local\\u0009host@127.0.0.1:" + p + "/: the url holds a control character"},
      {get("https://localhost\\@127.0.0.1:" + p + "/"), ""},
      {get(url("/away?to=") + backslash.get()), ""},
  };
  // Each case must fail, and the listener's count is checked and reset after each one, so a hit
  // points to the case that caused it.
  for (const auto& c : cases) {
    auto r = fetch(*s, c.record, {}, all_but_outside);
    EXPECT_FALSE(r.ok) << c.record.dump();
    if (!c.text.empty()) {
      EXPECT_EQ(r.text(), c.text) << c.record.dump();
    }
    EXPECT_EQ(outside.hits, 0) << c.record.dump();
    outside.hits = 0;
  }
}

// The server must see the real host and port as Host, no Content-Length on a body-less GET, and
// the X-Tag. Headers the client sets itself are dropped, not refused, since the fetch succeeds.
TEST_F(HttpServiceTest, HeadersTheClientSetsItselfAreDropped) {
  auto s = make_service(cache_.path());
  auto pair = [](const char* n, const char* v) { return Json::array({n, v}); };
  Json headers =
      Json::array({pair("Host", "evil.example"), pair("Content-Length", "1"),
                   pair("transfer-encoding", "chunked"), pair("Connection", "close"),
                   pair("Proxy-Authorization", "x"), pair("Sec-Fetch-Mode", "cors"), pair("X-Tag", "kept")});
  auto head = fetch(*s, {{"method", "GET"}, {"url", url("/echo-framing")}, {"headers", headers}});
  ASSERT_TRUE(head.ok) << head.text();
  EXPECT_EQ(read_all(*s, head.json()["rid"]), "127.0.0.1:" + std::to_string(port_) + " - kept");
}

}  // namespace
}  // namespace shell::testing
