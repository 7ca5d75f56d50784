// The shell's routing of checked calls, its start-up failures and the page
// side of the bridge, without a display.
#include <gtest/gtest.h>

#include <jsc/jsc.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "channel/answer_value.hpp"
#include "gtk/bridge.hpp"
#include "gtk/runtime.hpp"
#include "services/builtin.hpp"
#include "shell/app.hpp"

namespace {

using shell::Invoke;
using shell::Json;

// The caller-held record of one answer; text() and json() use std::get, so reading the wrong kind
// throws.
struct Answer {
  bool done = false;
  bool ok = false;
  shell::InvokeResult result;
  std::string text() const { return std::get<shell::TextReply>(result).text; }
  Json json() const { return std::get<Json>(result); }
};

// The responder captures answer by reference, so that Answer must still exist whenever the call is
// answered, including answers given after dispatch returns.
Invoke make_call(const std::string& command, Json args, Answer& answer) {
  Invoke call;
  call.command = command;
  call.body = std::move(args);
  call.window_label = call.webview_label = "main";
  call.responder = shell::Responder([&answer](bool ok, shell::InvokeResult r) {
    answer.done = true;
    answer.ok = ok;
    answer.result = std::move(r);
  });
  return call;
}

// A service that appends "setup <name>" to a shared log, and in handle raises for "throws", keeps
// the responder for "later", answers "ping" with "pong from <name>", and returns false for
// anything else to mean the command is unknown.
class Recorder : public shell::Service {
 public:
  Recorder(std::string name, std::vector<std::string>* log) : name_(std::move(name)), log_(log) {}
  std::string name() const override { return name_; }
  void setup(shell::AppHandle&) override { log_->push_back("setup " + name_); }
  bool handle(const std::string& command, Invoke& call) override {
    // The exception leaves handle; the routing test expects its message as the refusal text.
    if (command == "throws") throw std::invalid_argument("bad argument");
    if (command == "later") {
      // Returning true with the responder moved out leaves the call open until a test answers
      // through held.
      held = std::move(call.responder);
      return true;
    }
    if (command != "ping") return false;
    call.responder.resolve("pong from " + name_);
    return true;
  }
  shell::Responder held;

 private:
  std::string name_;
  std::vector<std::string>* log_;
};

// Fixed name, identifier and version 0.7.1 that the app and path tests read back through the
// built-in services.
shell::Context test_context() {
  shell::Context ctx;
  ctx.config.product_name = "Kestrova";
  ctx.config.identifier = "com.example.kestrova";
  ctx.package.name = "Kestrova";
  ctx.package.version.major = 0;
  ctx.package.version.minor = 7;
  ctx.package.version.patch = 1;
  return ctx;
}

// Each test gets a runtime holding two Recorder services plus the built-in ones, and a handler for
// the app's own commands.
struct Fixture : testing::Test {
  std::vector<std::string> log;
  Recorder* recorder = nullptr;
  std::unique_ptr<shell::gtk::Runtime> rt;

  void SetUp() override {
    std::vector<std::unique_ptr<shell::Service>> services;
    auto first = std::make_unique<Recorder>("first", &log);
    // Raw pointer into the service that rt owns from here on; it is valid only while rt lives.
    recorder = first.get();
    services.push_back(std::move(first));
    services.push_back(std::make_unique<Recorder>("second", &log));
    rt = std::make_unique<shell::gtk::Runtime>(
        test_context(), "key", shell::services::with_builtins(std::move(services)), [](Invoke& call) {
          if (call.command != "greet") return false;
          call.responder.resolve_text("Hello, " + std::get<Json>(call.body).value("name", "") + "!");
          return true;
        });
    // Runs each service's setup; SetupRunsInRegistrationOrder checks the log this leaves.
    rt->setup_services();
  }

  // Answers given during dispatch are already in the returned Answer.
  Answer call(const std::string& command, Json args = Json::object()) {
    Answer answer;
    rt->dispatch(make_call(command, std::move(args), answer));
    return answer;
  }
};

// "plugin:<service>|<command>" goes to the named service: an unknown service gives "plugin third
// not found", a service returning false gives "Command pong not found", a thrown exception's
// message becomes the refusal, and bare commands reach the app's own handler. The menu and tray
// prefixes are refused as unknown commands, not unknown plugins.
TEST_F(Fixture, RoutesPlatformAndOwnCommands) {
  struct Case {
    const char* command;
    bool ok;
    const char* text;
  };
  const Case cases[] = {
      {"plugin:first|ping", true, "pong from first"},
      {"plugin:second|ping", true, "pong from second"},
      {"plugin:third|ping", false, "plugin third not found"},
      {"plugin:first|pong", false, "Command pong not found"},
      {"plugin:first|throws", false, "bad argument"},
      {"greet", true, "Hello, Ada!"},
      {"read_directory_typo", false, "Command read_directory_typo not found"},
      {"plugin:menu|new", false, "Command new not found"},
      {"plugin:tray|new", false, "Command new not found"},
  };
  for (const Case& c : cases) {
    Answer a = call(c.command, {{"name", "Ada"}});
    ASSERT_TRUE(a.done) << c.command;
    EXPECT_EQ(a.ok, c.ok) << c.command;
    // Answers may come as a JSON string or as a text reply; both are compared as plain strings.
    const std::string got = std::holds_alternative<Json>(a.result) ? a.json().get<std::string>() : a.text();
    EXPECT_EQ(got, c.text) << c.command;
  }
}

TEST_F(Fixture, AsyncAnswerArrivesLaterAndOnlyOnce) {
  // "later" leaves the responder in recorder->held, so nothing is answered yet.
  Answer a = call("plugin:first|later");
  EXPECT_FALSE(a.done);
  recorder->held.resolve(Json{{"n", 1}});
  // A second settlement after the first must not change the answer: it stays ok with {"n":1}.
  recorder->held.reject("ignored");
  EXPECT_TRUE(a.done);
  EXPECT_TRUE(a.ok);
  EXPECT_EQ(a.json(), (Json{{"n", 1}}));
}

// Of three pending calls only one is refused: the settled call and the call for another page are
// not, and the second page_gone finds nothing left for "main".
TEST_F(Fixture, AGonePageHasItsPendingCallsRefusedOnce) {
  std::vector<std::string> refused;
  // Builds a refusal callback that records which call was refused together with the refusal text.
  auto refuse_as = [&](const std::string& name) {
    return [&refused, name](const std::string& text) { refused.push_back(name + ": " + text); };
  };
  rt->add_pending_call("main", refuse_as("pending"));
  rt->settle_pending_call(rt->add_pending_call("main", refuse_as("answered")));
  rt->add_pending_call("other", refuse_as("other page"));
  rt->page_gone("main");
  rt->page_gone("main");
  EXPECT_EQ(refused, std::vector<std::string>{"pending: the page's web process is gone"});
}

// The app service reads name, identifier and version (major.minor.patch = "0.7.1") from
// test_context, and bundle_type is null here. "/" has no basename, a missing key is refused with a
// message naming "path", and a list of numbers is refused. AppCache resolves to the user cache
// folder plus "/" plus the identifier, the same as rt->app_cache_dir().
TEST_F(Fixture, BuiltinAppAndPathServices) {
  EXPECT_EQ(call("plugin:app|name").json(), "Kestrova");
  EXPECT_EQ(call("plugin:app|version").json(), "0.7.1");
  EXPECT_EQ(call("plugin:app|identifier").json(), "com.example.kestrova");
  EXPECT_TRUE(call("plugin:app|bundle_type").json().is_null());
  EXPECT_EQ(call("plugin:path|join", {{"paths", {"/a", "b"}}}).json(), "/a/b");
  EXPECT_EQ(call("plugin:path|basename", {{"path", "/x/y.txt"}, {"ext", ".txt"}}).json(), "y");
  Answer root = call("plugin:path|basename", {{"path", "/"}});
  EXPECT_FALSE(root.ok);
  EXPECT_EQ(root.text(), "path does not have a basename");
  Answer missing = call("plugin:path|basename", Json::object());
  EXPECT_FALSE(missing.ok);
  EXPECT_NE(missing.text().find("path"), std::string::npos);
  Answer wrong = call("plugin:path|resolve", {{"paths", {1, 2}}});
  EXPECT_FALSE(wrong.ok);
  EXPECT_EQ(call("plugin:path|resolve_directory", {{"directory", "AppCache"}}).json(),
            std::string(g_get_user_cache_dir()) + "/com.example.kestrova");
  EXPECT_EQ(rt->app_cache_dir(), std::string(g_get_user_cache_dir()) + "/com.example.kestrova");
}

// The join table that the page API's own join is checked against as well.
TEST_F(Fixture, PathJoinAnswersTheSharedTable) {
  // PATH_JOIN_CASES is a macro naming the table file; "joins" holds paths with their expected
  // join, and "refused" holds raw argument text with the expected refusal.
  std::ifstream in(PATH_JOIN_CASES);
  const Json table = Json::parse(in);
  // An empty table would otherwise pass without checking anything.
  ASSERT_FALSE(table.at("joins").empty());
  for (const Json& c : table.at("joins")) {
    Answer a = call("plugin:path|join", {{"paths", c.at("paths")}});
    ASSERT_TRUE(a.done && a.ok) << c.dump();
    EXPECT_EQ(a.json(), c.at("join")) << c.dump();
  }
  for (const Json& c : table.at("refused")) {
    // A lone surrogate cannot be read as text: the bridge refuses the call
    // before any service sees it (the end-to-end tests check its words).
    Json args = Json::parse(c.at("args").get<std::string>(), nullptr, false);
    if (args.is_discarded()) continue;
    Answer a = call("plugin:path|join", args);
    ASSERT_TRUE(a.done) << c.dump();
    EXPECT_FALSE(a.ok) << c.dump();
    EXPECT_EQ(a.text(), c.at("refusal")) << c.dump();
  }
}

// Every platform service refuses a bad argument in the same words, whatever
// the service and however it reads the argument.
TEST_F(Fixture, BadArgumentsAreRefusedInOneWording) {
  // Each case gives a command, its arguments and the expected text "invalid args `<key>` for
  // command `<command>`: <reason>".
  struct Case {
    const char* command;
    Json args;
    const char* text;
  };
  const Case cases[] = {
      {"plugin:path|basename",
       {{"path", 5}},
       "invalid args `path` for command `basename`: expected a string"},
      {"plugin:path|basename", Json::object(),
       "invalid args `path` for command `basename`: command basename missing required key path"},
      {"plugin:path|basename",
       {{"path", "/a"}, {"ext", 1}},
       "invalid args `ext` for command `basename`: expected a string"},
      {"plugin:path|join",
       {{"paths", "a"}},
       "invalid args `paths` for command `join`: expected a list of strings"},
      {"plugin:path|resolve_directory",
       {{"directory", 99}},
       "invalid args `directory` for command `resolve_directory`: unknown directory"},
      {"plugin:event|emit", {{"event", 5}}, "invalid args `event` for command `emit`: expected a string"},
      {"plugin:event|emit",
       {{"event", ""}},
       "invalid args `event` for command `emit`: the event name is empty"},
      {"plugin:event|emit_to",
       {{"event", "e"}, {"target", 5}},
       "invalid args `target` for command `emit_to`: expected {kind, label}"},
      {"plugin:event|listen",
       {{"event", "e"}},
       "invalid args `handler` for command `listen`: expected a callback number"},
      {"plugin:window|title", {{"label", 5}}, "invalid args `label` for command `title`: expected a string"},
  };
  for (const Case& c : cases) {
    Answer a = call(c.command, c.args);
    ASSERT_TRUE(a.done) << c.command;
    EXPECT_FALSE(a.ok) << c.command;
    EXPECT_EQ(a.text(), c.text) << c.command << " " << c.args.dump();
  }
}

TEST_F(Fixture, PathResolveOutlivesARemovedWorkingDirectory) {
  // The working directory is saved, then a per-process folder is created, entered and removed, so
  // the process runs in a directory that no longer exists.
  const std::string home = std::filesystem::current_path();
  const auto gone = std::filesystem::temp_directory_path() / ("resolve-cwd-" + std::to_string(getpid()));
  std::filesystem::create_directory(gone);
  std::filesystem::current_path(gone);
  std::filesystem::remove(gone);
  // An absolute first path needs no working directory: "/data/left" then "../right" gives
  // "/data/right". A lone relative path needs one, so it is refused.
  Answer absolute = call("plugin:path|resolve", {{"paths", {"/data/left", "../right"}}});
  Answer relative = call("plugin:path|resolve", {{"paths", {"left"}}});
  // Restored before any check, so the last call and later tests run in the original directory.
  std::filesystem::current_path(home);
  EXPECT_TRUE(absolute.ok) << absolute.text();
  EXPECT_EQ(absolute.json(), "/data/right");
  EXPECT_FALSE(relative.ok);
  EXPECT_EQ(relative.text(),
            "a relative path cannot be resolved: the current directory is gone or cannot be read");
  // Back in a readable directory, "left" resolves against home.
  EXPECT_EQ(call("plugin:path|resolve", {{"paths", {"left"}}}).json(), home + "/left");
}

TEST_F(Fixture, SetupRunsInRegistrationOrder) {
  // SetUp's setup_services filled the log; the order follows the services vector.
  EXPECT_EQ(log, (std::vector<std::string>{"setup first", "setup second"}));
}

// A service named "http" whose setup always throws ServiceInitError.
class Failing : public shell::Service {
 public:
  std::string name() const override { return "http"; }
  void setup(shell::AppHandle&) override { throw shell::ServiceInitError("cannot create the cache folder"); }
  bool handle(const std::string&, Invoke&) override { return false; }
};

TEST(StartupDeathTest, ServiceInitFailureAbortsWithItsName) {
  // With the threadsafe style the death-test child re-runs the test binary up to this statement
  // instead of continuing a forked copy of the current process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Expected output: thread name, " at ", a place, then the failure message wrapping the service
  // name and the setup's error text.
  EXPECT_DEATH(
      {
        shell::set_thread_name("main");
        shell::Builder builder;
        builder.service(std::make_unique<Failing>());
        builder.build(test_context());
      },
      "main at .*: Running the application failed: failed to initialize plugin `http`: cannot create the "
      "cache folder");
}

TEST(StartupDeathTest, FatalNamesThreadPlaceAndMessage) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Anchored with ^ and ending in "\n": fatal prints "<thread name> at <place>: <message>" and a
  // newline.
  EXPECT_DEATH(
      {
        shell::set_thread_name("config");
        shell::fatal("src/x.cpp:12:3",
                     "unable to create thread with 8MiB stack: Resource temporarily unavailable");
      },
      "^config at src/x.cpp:12:3: unable to create thread with 8MiB stack: Resource temporarily "
      "unavailable\n");
}

// A permission set that grants the path join to the window "main" only.
shell::Acl join_granted() {
  // One allow entry limited to the window "main", other fields left at their defaults, and nothing
  // denied.
  shell::Acl acl;
  shell::ResolvedEntry entry;
  entry.windows = {"main"};
  acl.allowed["plugin:path|join"] = {entry};
  return acl;
}

// The internals script in a bare JavaScript context with a stand-in channel
// object: what the page sends and how it sees answers and refusals.
class PageSide : public testing::Test {
 protected:
  void SetUp() override {
    // A fresh global object per test in one virtual machine that lives as long
    // as the process (JSC's own teardown trips UBSan's vptr check: the
    // library is built without RTTI).
    static JSCVirtualMachine* vm = jsc_virtual_machine_new();
    // The static vm is created on the first SetUp and never released; each test gets a new context
    // in it.
    ctx_ = jsc_context_new_with_virtual_machine(vm);
    // The channel object records each call's arguments in sent and answers through answer, which a
    // test can replace; it must exist before the internals script runs, since without it no
    // internals are set up.
    eval(R"(var window = globalThis; var sent = [];
      var answer = (m) => Promise.resolve("ok");
      window.__SHELL_CHANNEL__ = { call(...m) { sent.push(m); return answer(m); } };)");
    // Window label "main" and webview label "main-view", which the metadata check reads back.
    eval(shell::gtk::internals_script(join_granted(), "main", "main-view"));
  }
  void TearDown() override { g_object_unref(ctx_); }

  // Gives "exception: <message>" and clears the exception so the next eval starts clean, or else
  // the result as JSON, with "undefined" when no JSON text comes back.
  std::string eval(const std::string& code) {
    JSCValue* v = jsc_context_evaluate(ctx_, code.c_str(), static_cast<gssize>(code.size()));
    JSCException* e = jsc_context_get_exception(ctx_);
    std::string out;
    if (e) {
      out = std::string("exception: ") + jsc_exception_get_message(e);
      jsc_context_clear_exception(ctx_);
    } else {
      char* s = jsc_value_to_json(v, 0);
      out = s ? s : "undefined";
      g_free(s);
    }
    // jsc_context_evaluate returns a new reference, dropped here.
    g_object_unref(v);
    return out;
  }

  JSCContext* ctx_ = nullptr;
};

// Each sent entry is [command, body, headers]: JSON bodies and headers go as JSON text, headers as
// null when absent, and typed arrays, plain arrays and ArrayBuffers all go as a Uint8Array.
TEST_F(PageSide, CallsCarryCommandBodyAndHeaders) {
  eval(R"(const I = window.__SHELL_INTERNALS__;
    I.invoke("plugin:path|join", { paths: ["/a", "b"] });
    I.invoke("read_directory", { path: "/x" }, { headers: { "X-A": "1" } });
    I.invoke("plugin:fs|write", new Uint8Array([1, 2, 255]));
    I.invoke("plugin:fs|write", [1, 2, 300]);
    I.invoke("plugin:fs|write", new Uint8Array([9, 8, 7]).buffer);)");
  EXPECT_EQ(eval("sent[0]"), R"(["plugin:path|join","{\"paths\":[\"/a\",\"b\"]}",null])");
  EXPECT_EQ(eval("sent[1]"), R"(["read_directory","{\"path\":\"/x\"}","{\"X-A\":\"1\"}"])");
  EXPECT_EQ(eval("[sent[2][1] instanceof Uint8Array, Array.from(sent[2][1])]"), "[true,[1,2,255]]");
  // A plain array is converted byte by byte, so 300 wraps to 300 mod 256 = 44.
  EXPECT_EQ(eval("Array.from(sent[3][1])"), "[1,2,44]");
  EXPECT_EQ(eval("Array.from(sent[4][1])"), "[9,8,7]");
  // The channel object is gone before the page's own scripts run.
  EXPECT_EQ(eval("typeof window.__SHELL_CHANNEL__"), R"("undefined")");
  EXPECT_EQ(eval("window.__SHELL_INTERNALS__.metadata"),
            R"({"windowLabel":"main","webviewLabel":"main-view"})");
  EXPECT_EQ(eval("window.__SHELL_INTERNALS__.path"), R"({"sep":"/","delimiter":":","joinInPage":true})");
}

// The page answers joins itself only where the host would grant them to the
// window's own pages.
TEST_F(PageSide, JoinInPageFollowsTheGrant) {
  // Runs the internals script in a separate context on the same machine, with window used as both
  // window and webview label, and returns joinInPage as text; an empty channel object is enough
  // because only the flag is read.
  const auto shape = [&](const shell::Acl& acl, const char* window) {
    JSCContext* bare = jsc_context_new_with_virtual_machine(jsc_context_get_virtual_machine(ctx_));
    const std::string script = "var window = globalThis; window.__SHELL_CHANNEL__ = {};" +
                               shell::gtk::internals_script(acl, window, window) +
                               "; window.__SHELL_INTERNALS__.path.joinInPage";
    JSCValue* value = jsc_context_evaluate(bare, script.c_str(), -1);
    char* text = jsc_value_to_string(value);
    std::string out = text;
    g_free(text);
    g_object_unref(value);
    g_object_unref(bare);
    return out;
  };
  // The grant cases: "main" listed gives true, an unlisted window false, an empty permission set
  // false, a deny entry for the command false despite the allow, and an allow entry with local
  // false also false.
  shell::Acl denied = join_granted();
  denied.denied["plugin:path|join"] = {shell::ResolvedEntry{}};
  shell::Acl remote_only = join_granted();
  remote_only.allowed["plugin:path|join"][0].local = false;
  EXPECT_EQ(shape(join_granted(), "main"), "true");
  EXPECT_EQ(shape(join_granted(), "other"), "false");
  EXPECT_EQ(shape(shell::Acl{}, "main"), "false");
  EXPECT_EQ(shape(denied, "main"), "false");
  EXPECT_EQ(shape(remote_only, "main"), "false");
}

TEST_F(PageSide, NoChannelNoInternals) {
  eval("delete window.__SHELL_INTERNALS__");
  // A new context on the same machine with no __SHELL_CHANNEL__: the script then defines neither
  // the internals nor the callback hook.
  JSCContext* bare = jsc_context_new_with_virtual_machine(jsc_context_get_virtual_machine(ctx_));
  std::string script = shell::gtk::internals_script(join_granted(), "main", "main");
  g_object_unref(jsc_context_evaluate(bare, "var window = globalThis;", -1));
  g_object_unref(jsc_context_evaluate(bare, script.c_str(), -1));
  JSCValue* shape =
      jsc_context_evaluate(bare, "typeof window.__SHELL_INTERNALS__ + typeof window.__SHELL_CALLBACK__", -1);
  char* text = jsc_value_to_string(shape);
  EXPECT_STREQ(text, "undefinedundefined");
  g_free(text);
  g_object_unref(shape);
  g_object_unref(bare);
}

TEST_F(PageSide, CallbacksByNumber) {
  // transformCallback hands out a number; with true as second argument the callback runs once, so
  // b records 2 but not 3. After unregisterCallback a is silent, and the unknown number 999 is
  // ignored.
  eval(R"(var got = []; const I = window.__SHELL_INTERNALS__;
    var a = I.transformCallback((p) => got.push(["a", p]));
    var b = I.transformCallback((p) => got.push(["b", p]), true);
    window.__SHELL_CALLBACK__(a, 1); window.__SHELL_CALLBACK__(b, 2); window.__SHELL_CALLBACK__(b, 3);
    I.unregisterCallback(a); window.__SHELL_CALLBACK__(a, 4); window.__SHELL_CALLBACK__(999, 5);)");
  EXPECT_EQ(eval("got"), R"([["a",1],["b",2]])");
  // Each registration gets its own number.
  EXPECT_NE(eval("a"), eval("b"));
}

}  // namespace

namespace {

// seen encodes a result as the host sends it, builds the JavaScript value in ctx_, and reports its
// type and value as the page sees them, showing a Uint8Array as ["bytes", [...]]. adopt takes over
// the reference answer_value returns.
TEST_F(PageSide, RepliesAsThePageSeesThem) {
  auto seen = [&](const shell::InvokeResult& result, bool ok = true) {
    shell::gtk::Answer answer = shell::gtk::encode_result(ok, result);
    auto value =
        shell::GObjectPtr<JSCValue>::adopt(shell::channel::answer_value(ctx_, answer.kind, answer.payload));
    jsc_context_set_value(ctx_, "reply", value.get());
    return eval("reply instanceof Uint8Array ? [\"bytes\", Array.from(reply)] : [typeof reply, reply]");
  };
  // Object keys come back sorted, "a" before "b".
  EXPECT_EQ(seen(Json{{"b", 1}, {"a", {true, nullptr}}}), R"(["object",{"a":[true,null],"b":1}])");
  EXPECT_EQ(seen(Json(nullptr)), R"(["object",null])");
  EXPECT_EQ(seen(Json(2.5)), R"(["number",2.5])");
  EXPECT_EQ(seen(Json("dir/ä")), R"(["string","dir/ä"])");
  // The listing reply reaches the page as a string holding JSON, not parsed.
  EXPECT_EQ(seen(shell::TextReply{R"([{"name":"x"}])"}), R"(["string","[{\"name\":\"x\"}]"])");
  // Ill-formed bytes would make JavaScriptCore drop the whole text.
  EXPECT_EQ(seen(shell::TextReply{"ab\xff"
                                  "cd"}),
            R"(["string","ab�cd"])");
  // A two-byte sequence cut at the end of a JSON string becomes one U+FFFD.
  EXPECT_EQ(seen(Json(std::string("x\xc3"))), R"(["string","x�"])");
  // A NUL is a character like any other, in valid and in repaired text.
  EXPECT_EQ(seen(shell::TextReply{std::string("a\0b", 3)}), R"(["string","a\u0000b"])");
  // Only the ill-formed byte is replaced; the NUL after it is kept.
  EXPECT_EQ(seen(Json(std::string("\xff\0z", 3))), R"(["string","�\u0000z"])");
  // Bytes reach the page as a Uint8Array, also when empty.
  EXPECT_EQ(seen(shell::Bytes{0, 7, 255}), R"(["bytes",[0,7,255]])");
  EXPECT_EQ(seen(shell::Bytes{}), R"(["bytes",[]])");
  // A refusal is its text alone, made valid as any other.
  EXPECT_EQ(seen(shell::TextReply{"Command x not found\xff"}, false), R"(["string","Command x not found�"])");
}

// Text answers, JSON answers and refusals repair ill-formed bytes alike: one
// U+FFFD for each maximal subpart, as the listing does.
TEST_F(PageSide, IllFormedBytesGiveOneReplacementPerMaximalSubpart) {
  // Each pair is ill-formed bytes and the text the page should see, with one U+FFFD for each
  // maximal subpart.
  const std::pair<std::string, std::string> cases[] = {
      {"\xE2\x82"
       "A",
       "\uFFFDA"},  // a cut three-byte sequence
      {"\xF0\x9F\x98"
       "A",
       "\uFFFDA"},                                       // a cut four-byte sequence
      {"\xE2\x82", "\uFFFD"},                            // cut at the end
      {"\xC0\xAF", "\uFFFD\uFFFD"},                      // overlong: no valid start
      {"\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},            // a surrogate
      {"\xF4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
      {"\x80\x80", "\uFFFD\uFFFD"},                      // lone continuation bytes
  };
  for (const auto& [bytes, text] : cases) {
    // The page's view as JSON: ["string", text].
    const std::string expected = Json(std::vector<std::string>{"string", text}).dump();
    // Each byte string is sent as a text reply, as a JSON string and as a refusal; all three must
    // give the same text.
    for (const auto& [result, ok] : {std::pair<shell::InvokeResult, bool>{shell::TextReply{bytes}, true},
                                     {Json(bytes), true},
                                     {shell::TextReply{bytes}, false}}) {
      shell::gtk::Answer answer = shell::gtk::encode_result(ok, result);
      auto value =
          shell::GObjectPtr<JSCValue>::adopt(shell::channel::answer_value(ctx_, answer.kind, answer.payload));
      jsc_context_set_value(ctx_, "reply", value.get());
      EXPECT_EQ(eval("[typeof reply, reply]"), expected) << Json(text).dump() << " ok " << ok;
    }
  }
}

}  // namespace
