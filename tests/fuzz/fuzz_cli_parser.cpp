// The command-line parser with Kestrova's definition (left at 1, right at 2):
// an argument vector split at NULs, program path first, checked against the
// rules written out plainly and the exact help and failure texts.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "check.hpp"
#include "core/cli_parser.hpp"
#include "utf8_reference.hpp"

namespace {

using shell::Json;
namespace cli = shell::cli;

// Built on the first call and kept in a static: two value-taking positionals at index 1 and 2,
// plus the description that opens the help text.
const cli::Definition& kestrova_definition() {
  static const cli::Definition def = cli::parse_definition(
      Json{{"args", Json::array({Json{{"index", 1}, {"name", "left"}, {"takesValue", true}},
                                 Json{{"index", 2}, {"name", "right"}, {"takesValue", true}}})},
           {"description", "Kestrova - visually compare the contents of two directory trees"}});
  return def;
}

// Positional names are shown in brackets in index order.
std::string usage(const std::string& program) { return "Usage: " + program + " [left] [right]"; }

// Must equal the parser's help output byte for byte, including the spaces that pad "[left]" and
// "[right]" to the description column.
std::string help(const std::string& program) {
  return "Kestrova - visually compare the contents of two directory trees\n"
         "\n" +
         usage(program) +
         "\n"
         "\n"
         "Arguments:\n"
         "  [left]   \n"
         "  [right]  \n"
         "\n"
         "Options:\n"
         "  -h, --help     Print help\n"
         "  -V, --version  Print version\n";
}

// Error line, blank line, usage, blank line, then the pointer to --help.
std::string failure(const std::string& program, const std::string& problem) {
  return "error: " + problem + "\n\n" + usage(program) + "\n\nFor more information, try '--help'.\n";
}

// What the parser must answer: matches JSON, or the failure text.
struct Want {
  // Exactly one is used: matches when the line is accepted, error when it is refused.
  std::optional<Json> matches;
  std::string error;
};

// Walks the words left to right and returns at the first one that decides. ["a","--help"] gives
// help, but ["a","b","c","--help"] gives "unexpected argument 'c'" because the third positional is
// reached first.
Want expected(const std::string& program, const std::vector<std::string>& words) {
  // An accepted result naming a single argument: help carries the help text as its value, version
  // carries null.
  const auto only = [](const char* key, Json value) {
    return Want{
        Json{{"args", {{key, {{"value", std::move(value)}, {"occurrences", 1}}}}}, {"subcommand", nullptr}},
        {}};
  };
  const auto unexpected = [&](std::string_view what) {
    return Want{std::nullopt, failure(program, "unexpected argument '" + std::string(what) + "' found")};
  };
  std::vector<std::string> positional;
  bool after_dashes = false;
  for (const std::string& w : words) {
    // Validity is checked before anything else, even after "--".
    if (!fuzzref::valid(w)) {
      return {std::nullopt, failure(program, "invalid UTF-8 was detected in one or more arguments")};
    }
    // Only the first "--" ends option parsing; a later one is an ordinary positional.
    if (!after_dashes && w == "--") {
      after_dashes = true;
      continue;
    }
    if (!after_dashes && w.starts_with("--")) {
      if (w == "--help") return only("help", help(program));
      if (w == "--version") return only("version", nullptr);
      return unexpected(w);
    }
    // A lone "-" is positional. Otherwise only the first character after the dash counts: "-hx" is
    // help, "-xyz" is refused as "-x".
    if (!after_dashes && w.size() > 1 && w[0] == '-') {
      // The word is already known to be valid, so the whole sequence is present and a multibyte
      // letter is quoted whole.
      const std::size_t len = fuzzref::sequence_length(static_cast<unsigned char>(w[1]));
      const std::string first = w.substr(1, len);
      if (first == "h") return only("help", help(program));
      if (first == "V") return only("version", nullptr);
      return unexpected("-" + first);
    }
    // A third positional is refused, even after "--".
    if (positional.size() == 2) return unexpected(w);
    positional.push_back(w);
  }
  // Both names always appear; a missing one has a null value and 0 occurrences.
  Json args = Json::object();
  const char* names[] = {"left", "right"};
  for (std::size_t i = 0; i < 2; ++i) {
    args[names[i]] = i < positional.size() ? Json{{"value", positional[i]}, {"occurrences", 1}}
                                           : Json{{"value", nullptr}, {"occurrences", 0}};
  }
  return {Json{{"args", std::move(args)}, {"subcommand", nullptr}}, {}};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view raw(reinterpret_cast<const char*>(data), size);
  // The input is a whole argument vector with NUL separators.
  const std::vector<std::string> argv = cli::split_cmdline(raw);

  std::string joined;
  for (const std::string& w : argv) joined += w + '\0';
  // Rejoining with a NUL after each word must give back the input: exactly when the input ended in
  // NUL, otherwise with one NUL appended.
  check(joined == raw || joined == std::string(raw) + '\0', "split_cmdline keeps every word");

  // Empty input gives no words at all, so the program name comes from the empty string.
  const std::string argv0 = argv.empty() ? std::string() : argv[0];
  const std::string program = cli::program_name(argv0);
  // With no slash, rfind returns npos and npos + 1 wraps to 0, so the whole argv0 is used.
  check(program == fuzzref::lossy(std::string_view(argv0).substr(argv0.rfind('/') + 1)),
        "program name is the last component, invalid UTF-8 replaced");

  // Every word after argv0; an empty argv gives no words.
  const std::vector<std::string> words(argv.empty() ? argv.end() : argv.begin() + 1, argv.end());
  const cli::Outcome got = cli::parse(kestrova_definition(), program, words);
  const Want want = expected(program, words);
  // Acceptance and refusal are both checked against the reference, in full.
  if (want.matches) {
    check(got.ok, "the command line is accepted");
    check(got.matches == *want.matches, "matches");
    (void)got.matches.dump();  // the reply must serialise: valid UTF-8 throughout
  } else {
    check(!got.ok, "the command line is refused");
    check(got.error == want.error, "failure text");
    check(fuzzref::valid(got.error), "failure text is valid UTF-8");
  }
  return 0;
}
