/*
 * Runs page-requested HTTP fetches through libsoup, one request at a time, in the order fetch,
 * fetch_send, then reads of the body. fetch parses the request and checks it against the call's
 * scope. It registers the request under a new id and starts the send at once. fetch_send waits for
 * the response head, and deliver hands it over, moving the open response stream into a second
 * table under a new id that fetch_read_body drains in pieces. Redirects are followed by hand in
 * on_sent, so each hop is checked against the scope again. The Registry, held by the service and
 * weakly by each request, owns both tables, the default session and the cookie jar saved in the
 * app's cache folder.
 */
#include "services/http.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <optional>

#include <libsoup/soup.h>

#include "core/cookie_file.hpp"
#include "core/scopes.hpp"
#include "core/url_pattern.hpp"
#include "gtk/gobject_ptr.hpp"
#include "shell/args.hpp"
#include "shell/services.hpp"

namespace shell::services {
namespace {

// Largest read asked of a body stream per fetch_read_body call: 64 × 1024 = 65536 bytes; a reply
// may carry fewer.
constexpr gsize kBodyPiece = gsize{64} * 1024;
// Redirect limit when the record gives no maxRedirections; a value of 0 there turns redirect
// following off.
constexpr unsigned kDefaultMaxRedirects = 10;
// The flags libsoup parses HTTP URIs with, so glib_uri reads a URL the same way the session will.
constexpr auto kUriFlags = static_cast<GUriFlags>(SOUP_HTTP_URI_FLAGS);

// Whole seconds since the Unix epoch, the unit StoredCookie::expires is kept in.
std::int64_t now_seconds() { return g_get_real_time() / G_USEC_PER_SEC; }

// True only for a non-empty HTTP token of letters, digits and the listed symbols: "X-Trace"
// passes, while "X Trace" (a space) and ":path" fail. It is applied to header names and to the
// method.
bool is_token(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s)
    // strchr finds the terminator too: a NUL is no token character (libsoup
    // would cut the name there, after the forbidden-header check).
    if (!(g_ascii_isalnum(c) || (c != '\0' && std::strchr("!#$%&'*+-.^_`|~", c)))) return false;
  return true;
}

// The set is built with an explicit length of 3 so the NUL belongs to it; a value holding CR, LF
// or NUL would split or cut the header line.
bool is_header_value(const std::string& s) {
  return s.find_first_of(std::string("\r\n\0", 3)) == std::string::npos;
}

// The request headers the client sets itself (the Fetch standard's forbidden
// request headers): a page-given one is dropped, as a browser drops it, so it
// can neither misdirect the request nor make it wait for a body never sent.
bool is_forbidden_header(const std::string& name, const std::string& value) {
  // Matched against the whole name without regard to case, so "Host" and "HOST" both hit.
  static constexpr const char* kForbidden[] = {"accept-charset",
                                               "accept-encoding",
                                               "access-control-request-headers",
                                               "access-control-request-method",
                                               "access-control-request-private-network",
                                               "connection",
                                               "content-length",
                                               "cookie",
                                               "cookie2",
                                               "date",
                                               "dnt",
                                               "expect",
                                               "host",
                                               "keep-alive",
                                               "origin",
                                               "referer",
                                               "set-cookie",
                                               "te",
                                               "trailer",
                                               "transfer-encoding",
                                               "upgrade",
                                               "via"};
  for (const char* forbidden : kForbidden)
    if (g_ascii_strcasecmp(name.c_str(), forbidden) == 0) return true;
  // Any name with these prefixes is forbidden too, e.g. "Proxy-Authorization" or "Sec-Fetch-Mode".
  if (g_ascii_strncasecmp(name.c_str(), "proxy-", 6) == 0 ||
      g_ascii_strncasecmp(name.c_str(), "sec-", 4) == 0)
    return true;
  // Method-override headers are dropped only when one of their comma-separated, trimmed values is
  // CONNECT, TRACE or TRACK in any case: "GET, trace" is dropped, "PATCH" is kept.
  if (g_ascii_strcasecmp(name.c_str(), "x-http-method") == 0 ||
      g_ascii_strcasecmp(name.c_str(), "x-http-method-override") == 0 ||
      g_ascii_strcasecmp(name.c_str(), "x-method-override") == 0) {
    gchar** methods = g_strsplit(value.c_str(), ",", -1);
    bool forbidden = false;
    for (gchar** m = methods; *m; ++m) {
      g_strstrip(*m);
      for (const char* method : {"connect", "trace", "track"})
        if (g_ascii_strcasecmp(*m, method) == 0) forbidden = true;
    }
    g_strfreev(methods);
    return forbidden;
  }
  return false;
}

std::string scope_refusal(const std::string& url) {
  return "url not allowed on the configured scope: " + url;
}

// GLib's reading of a parse's canonical text: what the scope admitted is
// what libsoup fetches.
GUriPtr glib_uri(const ParsedUrl& url) {
  return GUriPtr(g_uri_parse(url.href().c_str(), kUriFlags, nullptr));
}

// --- cookie store <-> file ---------------------------------------------------

std::vector<StoredCookie> jar_cookies(SoupCookieJar* jar) {
  // Copies the jar's cookies that have an expiry into file records. Each listed cookie and the
  // list itself are freed here, whether the cookie was kept or not.
  std::vector<StoredCookie> out;
  GSList* all = soup_cookie_jar_all_cookies(jar);
  for (GSList* l = all; l; l = l->next) {
    auto* c = static_cast<SoupCookie*>(l->data);
    GDateTime* expires = soup_cookie_get_expires(c);
    if (expires) {  // session cookies end with the run
      StoredCookie s;
      s.name = soup_cookie_get_name(c);
      s.value = soup_cookie_get_value(c);
      s.domain = soup_cookie_get_domain(c);
      s.path = soup_cookie_get_path(c);
      s.expires = g_date_time_to_unix(expires);
      s.secure = soup_cookie_get_secure(c);
      s.http_only = soup_cookie_get_http_only(c);
      // A policy outside these three leaves same_site as StoredCookie's default.
      switch (soup_cookie_get_same_site_policy(c)) {
        case SOUP_SAME_SITE_POLICY_NONE:
          s.same_site = "None";
          break;
        case SOUP_SAME_SITE_POLICY_LAX:
          s.same_site = "Lax";
          break;
        case SOUP_SAME_SITE_POLICY_STRICT:
          s.same_site = "Strict";
          break;
      }
      out.push_back(std::move(s));
    }
    soup_cookie_free(c);
  }
  g_slist_free(all);
  return out;
}

void add_to_jar(SoupCookieJar* jar, const StoredCookie& s) {
  // A max-age of -1 sets no expiry here; the stored absolute time is set just after, so a cookie
  // keeps its recorded expiry rather than one counted from now.
  SoupCookie* c = soup_cookie_new(s.name.c_str(), s.value.c_str(), s.domain.c_str(), s.path.c_str(), -1);
  GDateTime* expires = g_date_time_new_from_unix_utc(s.expires);
  soup_cookie_set_expires(c, expires);
  g_date_time_unref(expires);
  soup_cookie_set_secure(c, s.secure);
  soup_cookie_set_http_only(c, s.http_only);
  // Any other same_site text, empty included, leaves the policy libsoup gives a new cookie.
  if (s.same_site == "None")
    soup_cookie_set_same_site_policy(c, SOUP_SAME_SITE_POLICY_NONE);
  else if (s.same_site == "Strict")
    soup_cookie_set_same_site_policy(c, SOUP_SAME_SITE_POLICY_STRICT);
  else if (s.same_site == "Lax")
    soup_cookie_set_same_site_policy(c, SOUP_SAME_SITE_POLICY_LAX);
  soup_cookie_jar_add_cookie(jar, c);  // takes the cookie
}

// --- requests -----------------------------------------------------------------

struct Registry;

// The response head kept until fetch_send collects it: headers as [name, value] pairs in the order
// libsoup yields them, and the open body stream that becomes a Body.
struct Head {
  unsigned status = 0;
  std::string status_text, url;
  Json headers = Json::array();
  GObjectPtr<GInputStream> stream;
};

// One fetch from the fetch call until delivery. While a send is in flight, the heap shared_ptr
// passed to on_sent also holds it, so it outlives removal from the registry until that callback
// runs.
struct Request {
  std::uint32_t rid = 0;
  // Weak, so a request in flight does not keep the client's state alive after the service goes.
  std::weak_ptr<Registry> registry;
  // The registry's default session, or a proxy session of this request's own.
  GObjectPtr<SoupSession> session;
  GObjectPtr<GCancellable> cancellable = GObjectPtr<GCancellable>::adopt(g_cancellable_new());
  std::string method;
  ParsedUrl url;  // what the scope admitted; `uri` is GLib's reading of its canonical text
  GUriPtr uri;
  CallScope scope;  // every address the request goes to stays within it
  std::vector<std::pair<std::string, std::string>> headers;
  GBytesPtr body;
  unsigned max_redirects = kDefaultMaxRedirects;
  // Hops followed so far, counted against max_redirects.
  unsigned redirects = 0;
  unsigned timeout_ms = 0;
  // GLib source id of the armed timeout; 0 when none is armed, or once it has fired or been
  // removed.
  guint timeout_source = 0;
  // Set by the timer before it cancels, so on_sent reports a timeout rather than a cancellation.
  bool timed_out = false;
  GObjectPtr<SoupMessage> message;
  std::optional<Head> head;
  std::optional<std::string> error;
  std::optional<Responder> waiting;  // the fetch_send call
  // Stops a second fetch_send for the same id.
  bool send_called = false;

  // Settled once a head or an error is set; fail and on_sent change nothing after that.
  bool done() const { return head || error; }
};

// An open response body awaiting reads; reading stops a second read from starting while one is
// pending on the stream.
struct Body {
  GObjectPtr<GInputStream> stream;
  GObjectPtr<GCancellable> cancellable = GObjectPtr<GCancellable>::adopt(g_cancellable_new());
  bool reading = false;
};

// State the service shares with requests in flight. The single counter next_rid numbers both
// requests and bodies.
struct Registry {
  GObjectPtr<SoupSession> session;
  GObjectPtr<SoupCookieJar> jar;
  GObjectPtr<GTlsDatabase> extra_ca;
  std::uint32_t next_rid = 1;
  std::map<std::uint32_t, std::shared_ptr<Request>> requests;
  std::map<std::uint32_t, std::shared_ptr<Body>> bodies;
};

// Hands the finished request to its fetch_send call, if one is waiting.
void deliver(Request& req) {
  // Does nothing until both a fetch_send responder and a result exist, so whichever of the send
  // call and the completion comes second makes the delivery. The request leaves the table here, so
  // its id is spent after one delivery.
  if (!req.waiting || !req.done()) return;
  Responder responder = std::move(*req.waiting);
  req.waiting.reset();
  auto registry = req.registry.lock();
  if (registry) registry->requests.erase(req.rid);
  if (req.error) return refuse_later(responder, *req.error);
  // With the registry gone there is no table to hold the body, so a finished head is refused.
  if (!registry) return refuse_later(responder, "the HTTP client has shut down");
  auto body = std::make_shared<Body>();
  body->stream = std::move(req.head->stream);
  // The body gets a new id from the shared counter; e.g. after request 5 it may be body 6. The
  // stream moves out of the head into it.
  std::uint32_t body_rid = registry->next_rid++;
  registry->bodies[body_rid] = body;
  responder.resolve({{"status", req.head->status},
                     {"statusText", req.head->status_text},
                     {"url", req.head->url},
                     {"headers", std::move(req.head->headers)},
                     {"rid", body_rid}});
}

// Only the first error is kept, and a finished head is left alone. The timeout is removed so it
// cannot cancel anything later.
void fail(Request& req, std::string error) {
  if (req.done()) return;
  req.error = std::move(error);
  if (req.timeout_source) {
    g_source_remove(req.timeout_source);
    req.timeout_source = 0;
  }
  deliver(req);
}

// Handler for libsoup's accept-certificate signal. It checks the server's chain against the extra
// CA database for the message's host and port, and accepts only when verification gives no error
// and no problem flags.
gboolean accept_with_extra_ca(SoupMessage* msg, GTlsCertificate* certificate, GTlsCertificateFlags,
                              gpointer db) {
  GUri* uri = soup_message_get_uri(msg);
  auto identity = GObjectPtr<GSocketConnectable>::adopt(
      g_network_address_new(g_uri_get_host(uri), static_cast<guint16>(g_uri_get_port(uri))));
  ErrorSlot error;
  GTlsCertificateFlags flags =
      g_tls_database_verify_chain(G_TLS_DATABASE(db), certificate, G_TLS_DATABASE_PURPOSE_AUTHENTICATE_SERVER,
                                  identity.get(), nullptr, G_TLS_DATABASE_VERIFY_NONE, nullptr, error.out());
  return !error && flags == 0;
}

// Only these codes have their Location followed; 300 and 304, for example, reach the page as they
// are.
bool is_redirect(unsigned status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

void start(std::shared_ptr<Request> req);

// Completion of soup_session_send_async. data is the heap shared_ptr that start allocated; holder
// frees it on return unless a redirect moves it into the next start.
void on_sent(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<std::shared_ptr<Request>> holder(static_cast<std::shared_ptr<Request>*>(data));
  Request& req = **holder;
  ErrorSlot error;
  auto stream =
      GObjectPtr<GInputStream>::adopt(soup_session_send_finish(SOUP_SESSION(source), result, error.out()));
  // A cancel or an earlier failure already settled the request; any stream is dropped with holder.
  if (req.done()) return;  // cancelled meanwhile
  if (!stream) {
    // The timer cancels through the same cancellable as fetch_cancel, so timed_out is what tells
    // the two apart.
    if (req.timed_out) return fail(req, "request timed out after " + std::to_string(req.timeout_ms) + " ms");
    return fail(req, error.matches(G_IO_ERROR, G_IO_ERROR_CANCELLED) ? "Request cancelled" : error.message());
  }
  SoupMessage* msg = req.message.get();
  unsigned status = soup_message_get_status(msg);
  SoupMessageHeaders* response_headers = soup_message_get_response_headers(msg);
  const char* location = soup_message_headers_get_one(response_headers, "Location");

  // With max_redirects 0 the 3xx response is delivered as it is. Otherwise, e.g. with
  // max_redirects 2, the third hop makes redirects 3 > 2 and fails.
  if (is_redirect(status) && location && req.max_redirects > 0) {
    if (++req.redirects > req.max_redirects)
      return fail(req, "too many redirects (more than " + std::to_string(req.max_redirects) + ")");
    if (has_control_character(location))
      return fail(req, control_character_refusal("invalid redirect location", location));
    // A relative Location resolves against the current URL, and every hop is checked for scheme
    // and scope as the first URL was.
    auto next = parse_url(location, req.url);
    if (!next) return fail(req, std::string("invalid redirect location: ") + location);
    if (next->scheme != "http" && next->scheme != "https")
      return fail(req, std::string("redirect to an unsupported scheme: ") + location);
    if (!url_pattern_scope_allows(req.scope, *next)) return fail(req, scope_refusal(next->href()));
    GUriPtr next_uri = glib_uri(*next);
    if (!next_uri) return fail(req, std::string("invalid redirect location: ") + location);
    // 303 turns any method but HEAD into GET; 301 and 302 do so only for POST, so a PUT redirected
    // by 302 keeps its method and body. Dropping the body also drops the headers that described
    // it.
    if ((status == 303 && req.method != "HEAD") ||
        ((status == 301 || status == 302) && req.method == "POST")) {
      req.method = "GET";
      req.body.reset();
      std::erase_if(req.headers, [](const auto& h) {
        return g_ascii_strcasecmp(h.first.c_str(), "content-type") == 0 ||
               g_ascii_strcasecmp(h.first.c_str(), "content-length") == 0;
      });
    }
    bool same_origin =
        req.url.scheme == next->scheme && req.url.host == next->host && req.url.port == next->port;
    if (!same_origin) {
      // Credentials meant for one site are not handed on to another.
      std::erase_if(req.headers, [](const auto& h) {
        return g_ascii_strcasecmp(h.first.c_str(), "authorization") == 0 ||
               g_ascii_strcasecmp(h.first.c_str(), "proxy-authorization") == 0 ||
               g_ascii_strcasecmp(h.first.c_str(), "cookie") == 0;
      });
    }
    // The redirect response's body is dropped before the next hop starts.
    stream.reset();
    req.url = std::move(*next);
    req.uri = std::move(next_uri);
    // The timeout stays armed across hops, so connectTimeout bounds the whole chain up to the
    // final head.
    return start(std::move(*holder));
  }

  // The final head has arrived, so the timeout is removed and can no longer cancel the request.
  if (req.timeout_source) {
    g_source_remove(req.timeout_source);
    req.timeout_source = 0;
  }
  Head head;
  head.status = status;
  const char* reason = soup_message_get_reason_phrase(msg);
  // An empty or missing reason phrase falls back to libsoup's text for the code, e.g. "Not Found"
  // for 404.
  head.status_text = reason && *reason ? reason : soup_status_get_phrase(status);
  // The last hop's address, after any redirects.
  head.url = req.url.href();
  soup_message_headers_foreach(
      response_headers,
      +[](const char* name, const char* value, gpointer list) {
        static_cast<Json*>(list)->push_back(Json::array({name, value}));
      },
      &head.headers);
  head.stream = std::move(stream);
  req.head = std::move(head);
  deliver(req);
}

// Sends req->uri with a new message on each hop. SOUP_MESSAGE_NO_REDIRECT makes libsoup hand every
// 3xx back to on_sent instead of following it past the scope check.
void start(std::shared_ptr<Request> req) {
  req->message.reset(soup_message_new_from_uri(req->method.c_str(), req->uri.get()));
  SoupMessage* msg = req->message.get();
  soup_message_add_flags(msg, SOUP_MESSAGE_NO_REDIRECT);
  SoupMessageHeaders* headers = soup_message_get_request_headers(msg);
  // Appended rather than replaced, so a name given twice is sent twice.
  for (const auto& [name, value] : req->headers)
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  if (req->body) soup_message_set_request_body_from_bytes(msg, nullptr, req->body.get());
  auto registry = req->registry.lock();
  // The handler gets its own reference to the CA database, released by the closure's destroy
  // notify when the handler goes with the message.
  if (registry && registry->extra_ca)
    g_signal_connect_data(
        msg, "accept-certificate", G_CALLBACK(accept_with_extra_ca), g_object_ref(registry->extra_ca.get()),
        +[](gpointer db, GClosure*) { g_object_unref(db); }, GConnectFlags(0));
  SoupSession* session = req->session.get();
  GCancellable* cancellable = req->cancellable.get();
  // The shared_ptr copy on the heap keeps the request alive until on_sent runs, even if
  // fetch_cancel has removed it from the registry.
  soup_session_send_async(session, msg, G_PRIORITY_DEFAULT, cancellable, on_sent,
                          new std::shared_ptr<Request>(std::move(req)));
}

// The proxy address handed to GIO, from the same parse the scope saw: its
// scheme, credentials, host and port, the port written out (GIO takes a proxy
// without one for port 0).
std::string proxy_address(ParsedUrl proxy, const Invoke& call, const std::string& given) {
  proxy.port = proxy.port_or_default();
  proxy.path.clear();
  proxy.query.reset();
  proxy.fragment.reset();
  std::string text = proxy.href();
  // Credentials that GIO cannot decode (a stray "%") would leave it without a proxy.
  if (!g_uri_is_valid(text.c_str(), G_URI_FLAGS_NONE, nullptr))
    throw bad_arg(call, "proxy", "invalid proxy url " + given);
  return text;
}

// "http://proxy:3128" or {url, basicAuth: {username, password}, noProxy: "a,b"}.
// The proxy is where the client connects, so its address is held to the
// request's scope like the request's own.
std::optional<std::string> proxy_url(const Json& setting, const Invoke& call,
                                     std::vector<std::string>& no_proxy) {
  // A null setting names no proxy for this entry.
  if (setting.is_null()) return std::nullopt;
  if (!setting.is_string() &&
      (!setting.is_object() || !setting.contains("url") || !setting["url"].is_string()))
    throw bad_arg(call, "proxy", "a proxy needs a url");
  std::string url = setting.is_string() ? setting.get<std::string>() : setting["url"].get<std::string>();
  if (has_control_character(url))
    throw bad_arg(call, "proxy", control_character_refusal("invalid proxy url", url));
  auto parsed = parse_url(url);
  if (!parsed) throw bad_arg(call, "proxy", "invalid proxy url " + url);
  // Only these name a host the parser reads as GIO does.
  if (parsed->scheme != "http" && parsed->scheme != "https")
    throw bad_arg(call, "proxy", "proxy scheme " + parsed->scheme + " is not supported");
  // noProxy entries from every setting collect in one list; entries left empty after trimming, as
  // in "a,,b", are skipped.
  if (setting.is_object() && setting.contains("noProxy") && setting["noProxy"].is_string()) {
    gchar** hosts = g_strsplit(setting["noProxy"].get<std::string>().c_str(), ",", -1);
    for (gchar** h = hosts; *h; ++h) {
      GCharPtr trimmed(g_strstrip(g_strdup(*h)));
      if (*trimmed) no_proxy.emplace_back(trimmed.get());
    }
    g_strfreev(hosts);
  }
  if (setting.is_object() && setting.contains("basicAuth") && setting["basicAuth"].is_object()) {
    const Json& auth = setting["basicAuth"];
    std::string user = auth.value("username", ""), pass = auth.value("password", "");
    if (has_control_character(user) || has_control_character(pass))
      throw bad_arg(call, "proxy", "the proxy's basicAuth holds a control character");
    // The credentials go into the parse, so they reach GIO inside the proxy URL.
    parsed->set_credentials(user, pass);
  }
  // The refusal quotes the url as given, not the one with credentials set.
  if (!url_pattern_scope_allows(call.scope, *parsed)) throw Refusal(scope_refusal(url));
  return proxy_address(std::move(*parsed), call, url);
}

// A session of its own for a request that names a proxy; it shares the cookie store.
GObjectPtr<SoupSession> proxy_session(const Registry& registry, const Json& proxy, const Invoke& call) {
  // all becomes the resolver's default proxy; http and https, when given, override it for URIs of
  // that scheme.
  std::vector<std::string> no_proxy;
  std::optional<std::string> all, http, https;
  if (proxy.contains("all")) all = proxy_url(proxy["all"], call, no_proxy);
  if (proxy.contains("http")) http = proxy_url(proxy["http"], call, no_proxy);
  if (proxy.contains("https")) https = proxy_url(proxy["https"], call, no_proxy);
  std::vector<const char*> ignore;
  ignore.reserve(no_proxy.size() + 1);
  for (const auto& h : no_proxy) ignore.push_back(h.c_str());
  // The ignore list handed to GLib ends with a null pointer.
  ignore.push_back(nullptr);
  auto resolver = GObjectPtr<GProxyResolver>::adopt(
      g_simple_proxy_resolver_new(all ? all->c_str() : nullptr, const_cast<gchar**>(ignore.data())));
  if (http)
    g_simple_proxy_resolver_set_uri_proxy(G_SIMPLE_PROXY_RESOLVER(resolver.get()), "http", http->c_str());
  if (https)
    g_simple_proxy_resolver_set_uri_proxy(G_SIMPLE_PROXY_RESOLVER(resolver.get()), "https", https->c_str());
  // The extra CA check needs nothing here: start attaches it to each message whichever session
  // sends it.
  auto session = GObjectPtr<SoupSession>::adopt(
      soup_session_new_with_options("proxy-resolver", resolver.get(), nullptr));
  // Sharing the jar means cookies set through the proxy are saved and sent like any others.
  soup_session_add_feature(session.get(), SOUP_SESSION_FEATURE(registry.jar.get()));
  return session;
}

// A whole number from 0 to 2^32 - 1, however the JSON value stores it.
bool is_count(const Json& v) {
  // E.g. 0 and 4294967295 pass; -1, 4294967296 and a value stored as floating point do not.
  return v.is_number_integer() && v.get<std::int64_t>() >= 0 && v.get<std::int64_t>() <= 0xFFFFFFFFll;
}

// The entry of `table` that the call's `rid` names, with that id; refuses
// the call when there is none.
template <typename Entry>
std::pair<std::uint32_t, std::shared_ptr<Entry>> entry_arg(
    const Invoke& call, const std::map<std::uint32_t, std::shared_ptr<Entry>>& table, const char* what) {
  const Json* v = optional_arg(call, "rid");
  if (!v || !is_count(*v)) throw bad_arg(call, "rid", "expected a resource id");
  const auto rid = v->get<std::uint32_t>();
  auto it = table.find(rid);
  if (it == table.end()) throw Refusal("unknown " + std::string(what) + " id " + std::to_string(rid));
  return {rid, it->second};
}

// The request record of a fetch call, from its client-config header.
Json request_record(const Invoke& call) {
  // The record arrives as JSON text, percent-encoded, in the client-config header.
  auto header = call.headers.find("client-config");
  if (header == call.headers.end()) throw bad_arg(call, "clientConfig", "missing the client-config header");
  GCharPtr decoded(g_uri_unescape_string(header->second.c_str(), nullptr));
  // A failed unescape gives null, and parsing without exceptions gives a non-object on bad JSON;
  // both fall to the error below.
  Json config = decoded ? Json::parse(decoded.get(), nullptr, false) : Json();
  if (!config.is_object() || !config.contains("url") || !config["url"].is_string())
    throw bad_arg(call, "clientConfig", "expected a request record with a url");
  return config;
}

// The record's headers, less those the client sets itself.
std::vector<std::pair<std::string, std::string>> request_headers(const Invoke& call, const Json& config) {
  std::vector<std::pair<std::string, std::string>> headers;
  // A missing or null headers key means no headers.
  if (!config.contains("headers") || config["headers"].is_null()) return headers;
  if (!config["headers"].is_array())
    throw bad_arg(call, "headers", "expected a list of name and value pairs");
  for (const auto& h : config["headers"]) {
    if (!h.is_array() || h.size() != 2 || !h[0].is_string() || !h[1].is_string())
      throw bad_arg(call, "headers", "expected a list of name and value pairs");
    std::string name = h[0].get<std::string>(), value = h[1].get<std::string>();
    // A bad name or value refuses the whole call, while a forbidden one is skipped without error.
    if (!is_token(name)) throw Refusal("invalid header name: " + name);
    if (!is_header_value(value)) throw Refusal("invalid value for header " + name);
    if (is_forbidden_header(name, value)) continue;
    headers.emplace_back(std::move(name), std::move(value));
  }
  return headers;
}

// The body comes as the call's raw payload, or as a list of byte values
// (in the payload or in the record's `data`).
Bytes request_body(const Invoke& call, const Json& config) {
  Bytes body;
  auto take_list = [&body](const Json& list) {
    for (const auto& b : list) {
      if (!is_count(b) || b.get<unsigned>() > 255) return false;
      body.push_back(b.get<std::uint8_t>());
    }
    return true;
  };
  // A raw payload is taken as it is; a JSON list payload must hold whole numbers 0 to 255, e.g.
  // [72, 256] is refused. Any other payload gives no bytes.
  if (const auto* bytes = std::get_if<Bytes>(&call.body)) {
    body = *bytes;
  } else if (const auto* list = std::get_if<Json>(&call.body);
             list && list->is_array() && !take_list(*list)) {
    throw bad_arg(call, "body", "expected a list of bytes");
  }
  // data is read only when the payload gave no bytes, so a non-empty payload takes precedence over
  // it.
  if (body.empty() && config.contains("data") && config["data"].is_array() && !take_list(config["data"]))
    throw bad_arg(call, "data", "expected a list of bytes");
  return body;
}

// The request a fetch call describes, held to the call's scope; refuses what
// it would not send.
std::shared_ptr<Request> parse_request(const Invoke& call, const std::shared_ptr<Registry>& registry) {
  const Json config = request_record(call);
  const std::string url = config["url"].get<std::string>();
  if (has_control_character(url)) throw Refusal(control_character_refusal("invalid url", url));
  auto parsed = parse_url(url);
  // The scope is checked before the scheme, so a URL outside the scope gets the scope refusal
  // whatever its scheme.
  if (!parsed || !url_pattern_scope_allows(call.scope, *parsed)) throw Refusal(scope_refusal(url));
  if (parsed->scheme != "http" && parsed->scheme != "https")
    throw Refusal("scheme " + parsed->scheme + " is not supported");

  auto req = std::make_shared<Request>();
  req->registry = registry;
  req->session = registry->session;
  // A missing method defaults to GET; the text is sent as given, case included.
  req->method = config.value("method", std::string("GET"));
  if (!is_token(req->method)) throw bad_arg(call, "method", "not a valid method: " + req->method);
  req->uri = glib_uri(*parsed);
  // A URL GLib cannot read is refused like one outside the scope.
  if (!req->uri) throw Refusal(scope_refusal(url));
  req->url = std::move(*parsed);
  // The scope is copied so redirects are checked against it after the call is gone.
  req->scope = call.scope;
  req->headers = request_headers(call, config);
  const Bytes body = request_body(call, config);
  // An empty body sets none, so the message is sent without one.
  if (!body.empty()) req->body.reset(g_bytes_new(body.data(), body.size()));
  if (config.contains("maxRedirections") && !config["maxRedirections"].is_null()) {
    if (!is_count(config["maxRedirections"])) throw bad_arg(call, "maxRedirections", "expected a count");
    req->max_redirects = config["maxRedirections"].get<unsigned>();
  }
  if (config.contains("connectTimeout") && !config["connectTimeout"].is_null()) {
    if (!is_count(config["connectTimeout"])) throw bad_arg(call, "connectTimeout", "expected milliseconds");
    // 0 leaves the request without a timeout; fetch arms one only when this is above 0.
    req->timeout_ms = config["connectTimeout"].get<unsigned>();
  }
  if (config.contains("proxy") && !config["proxy"].is_null()) {
    if (!config["proxy"].is_object()) throw bad_arg(call, "proxy", "expected a proxy record");
    // A proxy record gives the request a session of its own for its whole life, redirects
    // included.
    req->session = proxy_session(*registry, config["proxy"], call);
  }
  return req;
}

// Cancels the request when it has not finished within its connect timeout.
void arm_timeout(const std::shared_ptr<Request>& req) {
  // The timer holds only a weak_ptr, deleted by the destroy notify, so it neither keeps a finished
  // request alive nor touches a freed one. Its cancel makes on_sent see a failed send with
  // timed_out set.
  req->timeout_source = g_timeout_add_full(
      G_PRIORITY_DEFAULT, req->timeout_ms,
      +[](gpointer data) -> gboolean {
        if (auto r = static_cast<std::weak_ptr<Request>*>(data)->lock()) {
          r->timeout_source = 0;
          if (!r->done()) {
            r->timed_out = true;
            g_cancellable_cancel(r->cancellable.get());
          }
        }
        return G_SOURCE_REMOVE;
      },
      new std::weak_ptr<Request>(req),
      +[](gpointer data) { delete static_cast<std::weak_ptr<Request>*>(data); });
}

// Behind the http commands; it owns the Registry, which requests hold only weakly.
class HttpService final : public Service {
 public:
  explicit HttpService(HttpOptions options) : options_(std::move(options)) {}
  ~HttpService() override {
    // Cancels every send and body read still in flight; their callbacks then find the request
    // settled or the registry gone.
    for (auto& [rid, req] : registry_->requests) g_cancellable_cancel(req->cancellable.get());
    for (auto& [rid, body] : registry_->bodies) g_cancellable_cancel(body->cancellable.get());
  }

  std::string name() const override { return "http"; }

  void setup(AppHandle& app) override {
    // The extra CA file is optional, but a named one that cannot be loaded stops setup.
    if (!options_.extra_ca_file.empty()) {
      ErrorSlot error;
      registry_->extra_ca.reset(g_tls_file_database_new(options_.extra_ca_file.c_str(), error.out()));
      if (!registry_->extra_ca)
        throw ServiceInitError("cannot load the CA file " + options_.extra_ca_file + ": " + error.message());
    }
    registry_->jar.reset(soup_cookie_jar_new());
    registry_->session.reset(soup_session_new());
    // The jar is a session feature, so the session stores cookies from responses and sends the
    // matching ones.
    soup_session_add_feature(registry_->session.get(), SOUP_SESSION_FEATURE(registry_->jar.get()));

    std::string dir = app.app_cache_dir();
    if (g_mkdir_with_parents(dir.c_str(), 0777) != 0)
      throw ServiceInitError("cannot create the cache folder " + dir + ": " + std::strerror(errno));
    // Cookies persist in .cookies in the app cache folder. A read failure stops setup; the stored
    // cookies are parsed against the current time before going into the jar.
    cookie_path_ = dir + "/.cookies";
    std::string content;
    try {
      content = read_cookie_file(cookie_path_);
    } catch (const std::runtime_error& e) {
      throw ServiceInitError("cannot open the cookie file " + cookie_path_ + ": " + e.what());
    }
    for (const auto& cookie : parse_cookie_file(content, now_seconds()))
      add_to_jar(registry_->jar.get(), cookie);
  }

  void on_exit() override {
    // Nothing is written when setup did not get as far as the jar and the cookie path.
    if (cookie_path_.empty() || !registry_->jar) return;
    // Only cookies with an expiry are saved, as jar_cookies skips session cookies.
    std::string content = serialise_cookie_file(jar_cookies(registry_->jar.get()), now_seconds());
    write_cookie_file(cookie_path_, content);  // a failed write is not reported
  }

  // Returns false for commands this service does not know.
  bool handle(const std::string& command, Invoke& call) override {
    if (command == "fetch")
      fetch(call);
    else if (command == "fetch_send")
      send(call);
    else if (command == "fetch_read_body")
      read_body(call);
    else if (command == "fetch_cancel")
      cancel(call);
    else if (command == "fetch_cancel_body")
      cancel_body(call);
    else
      return false;
    return true;
  }

 private:
  // Resolves with the request id at once, while the send is already under way; fetch_send collects
  // the head.
  void fetch(Invoke& call) {
    auto req = parse_request(call, registry_);
    req->rid = registry_->next_rid++;
    registry_->requests[req->rid] = req;
    // Armed before start so the timeout also covers connecting.
    if (req->timeout_ms > 0) arm_timeout(req);
    const std::uint32_t rid = req->rid;
    start(std::move(req));
    call.responder.resolve(rid);
  }

  void send(Invoke& call) {
    // A request leaves the table when delivered or cancelled, so a later send with its id gets the
    // unknown-id refusal.
    auto [rid, req] = entry_arg(call, registry_->requests, "request");
    if (req->send_called) throw Refusal("request " + std::to_string(rid) + " was already sent");
    req->send_called = true;
    req->waiting = std::move(call.responder);
    // Delivers at once if the head or an error is already there; otherwise on_sent or fail will.
    deliver(*req);
  }

  // The request leaves the table first, then its send is cancelled. Dropping any head lets fail
  // record the cancellation and refuse a waiting fetch_send with it; the unread stream goes with
  // the head.
  void cancel(Invoke& call) {
    auto [rid, req] = entry_arg(call, registry_->requests, "request");
    registry_->requests.erase(rid);
    g_cancellable_cancel(req->cancellable.get());
    req->head.reset();
    fail(*req, "Request cancelled");
    call.responder.resolve(nullptr);
  }

  // Replies with up to kBodyPiece bytes followed by a 0 byte, or with the single byte 1 once the
  // stream ends, when the body id is also dropped. A read error refuses the call and leaves the
  // body registered.
  void read_body(Invoke& call) {
    auto [rid, body] = entry_arg(call, registry_->bodies, "response body");
    if (body->reading) throw Refusal("a read of this body is already under way");
    body->reading = true;
    // Carried through the async read; the body shared_ptr keeps the stream alive even if
    // cancel_body erases its entry meanwhile.
    struct Read {
      std::weak_ptr<Registry> registry;
      std::uint32_t rid;
      std::shared_ptr<Body> body;
      Responder responder;
    };
    g_input_stream_read_bytes_async(
        body->stream.get(), kBodyPiece, G_PRIORITY_DEFAULT, body->cancellable.get(),
        +[](GObject* source, GAsyncResult* result, gpointer data) {
          std::unique_ptr<Read> read(static_cast<Read*>(data));
          // Cleared first, so a later read can start whatever this one returns.
          read->body->reading = false;
          ErrorSlot error;
          GBytesPtr piece(g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, error.out()));
          if (!piece) return refuse_later(read->responder, error.message());
          gsize size = 0;
          const auto* data_ptr = static_cast<const std::uint8_t*>(g_bytes_get_data(piece.get(), &size));
          if (size == 0) {
            if (auto registry = read->registry.lock()) registry->bodies.erase(read->rid);
            return read->responder.resolve_bytes(Bytes{1});
          }
          Bytes out(data_ptr, data_ptr + size);
          out.push_back(0);
          read->responder.resolve_bytes(std::move(out));
        },
        new Read{registry_, rid, body, std::move(call.responder)});
  }

  // Cancelling makes a pending read finish with the cancellation error; the entry is removed, so
  // the id is no longer valid.
  void cancel_body(Invoke& call) {
    auto [rid, body] = entry_arg(call, registry_->bodies, "response body");
    g_cancellable_cancel(body->cancellable.get());
    registry_->bodies.erase(rid);
    call.responder.resolve(nullptr);
  }

  HttpOptions options_;
  std::shared_ptr<Registry> registry_ = std::make_shared<Registry>();
  std::string cookie_path_;
};

}  // namespace

std::unique_ptr<Service> make_http_service(HttpOptions options) {
  return std::make_unique<HttpService>(std::move(options));
}

// The registered service; the build may name an extra CA file through SHELL_EXTRA_CA_FILE.
std::unique_ptr<Service> http_service() {
  HttpOptions options;
#ifdef SHELL_EXTRA_CA_FILE
  options.extra_ca_file = SHELL_EXTRA_CA_FILE;
#endif
  return make_http_service(std::move(options));
}

}  // namespace shell::services
