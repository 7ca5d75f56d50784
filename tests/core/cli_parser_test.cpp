/*
 * Builds a parser definition with parse_definition, then checks that parse turns a program name
 * and a word list into a result whose ok flag, error text and matches JSON equal exact expected
 * values. The same definition also drives help_text and man_page, so the help output, the usage
 * line inside every failure message and the manual page are held to one another. Further tests
 * check which definitions parse_definition refuses and how it reads positions given as signed or
 * unsigned JSON numbers. The last test covers the helpers that turn a path or a NUL-separated
 * command line into a program name and words.
 */
#include <gtest/gtest.h>

#include "../../shell/src/core/cli_parser.hpp"

namespace shell::cli {
namespace {

// Built in code, as the configuration does (its numbers are signed integers).
Definition kestrova() {
  // Two positional arguments, left at index 1 and right at index 2, both taking a value. parse
  // fills them by index, so the first free word goes to left and the second to right.
  Json args = Json::array();
  args.push_back({{"index", 1}, {"name", "left"}, {"takesValue", true}});
  args.push_back({{"index", 2}, {"name", "right"}, {"takesValue", true}});
  return parse_definition(
      {{"args", args}, {"description", "Kestrova - visually compare the contents of two directory trees"}});
}

// Expected help for kestrova(). Each bracketed name is padded to the longest one plus two spaces:
// [right] has 7 characters, so the column is 9 wide and [left] (6 characters) gets 3 spaces before
// its empty description. The help and version options appear although the definition never
// declares them.
const std::string kHelp =
    "Kestrova - visually compare the contents of two directory trees\n"
    "\n"
    "Usage: kestrova [left] [right]\n"
    "\n"
    "Arguments:\n"
    "  [left]   \n"
    "  [right]  \n"
    "\n"
    "Options:\n"
    "  -h, --help     Print help\n"
    "  -V, --version  Print version\n";

// Builds the whole refusal text: the problem after "error: ", then the usage line, then the
// pointer to --help, with a blank line between the parts. Example: failure("unexpected argument
// 'c' found") starts with "error: unexpected argument 'c' found\n\n".
std::string failure(const std::string& problem) {
  return "error: " + problem + "\n\nUsage: kestrova [left] [right]\n\nFor more information, try '--help'.\n";
}

TEST(CliParser, PositionalWordsFillLeftThenRight) {
  auto def = kestrova();
  struct Case {
    std::vector<std::string> words;
    Json left, right;
  } cases[] = {
      {{}, {{"value", nullptr}, {"occurrences", 0}}, {{"value", nullptr}, {"occurrences", 0}}},
      {{"/a b"}, {{"value", "/a b"}, {"occurrences", 1}}, {{"value", nullptr}, {"occurrences", 0}}},
      {{"./x", "~/y"}, {{"value", "./x"}, {"occurrences", 1}}, {{"value", "~/y"}, {"occurrences", 1}}},
      // After "--" a word that looks like an option is a value; "-" alone is one too.
      {{"--", "-h"}, {{"value", "-h"}, {"occurrences", 1}}, {{"value", nullptr}, {"occurrences", 0}}},
      {{"-", ""}, {{"value", "-"}, {"occurrences", 1}}, {{"value", ""}, {"occurrences", 1}}},
  };
  // Each case is parsed afresh. In every expected result both args are listed, an arg no word
  // reached has a null value and 0 occurrences, and subcommand is null because this definition
  // declares none.
  for (const auto& c : cases) {
    auto out = parse(def, "kestrova", c.words);
    // The parser's own error is streamed, so a failing case shows its reason.
    ASSERT_TRUE(out.ok) << out.error;
    EXPECT_EQ(out.matches, (Json{{"args", {{"left", c.left}, {"right", c.right}}}, {"subcommand", nullptr}}));
  }
}

TEST(CliParser, HelpRequestAnswersTheHelpTextAlone) {
  auto def = kestrova();
  for (const char* word : {"-h", "--help"}) {
    // The help word comes after one positional and before two more words that would otherwise fill
    // right and then overflow. The expected matches hold only a help entry, so help answers alone
    // and the later words are never judged.
    auto out = parse(def, "kestrova", {"/left", word, "more", "words"});
    ASSERT_TRUE(out.ok);
    EXPECT_EQ(out.matches,
              (Json{{"args", {{"help", {{"value", kHelp}, {"occurrences", 1}}}}}, {"subcommand", nullptr}}));
  }
  // help_text returns the same string that parse puts in the help value.
  EXPECT_EQ(help_text(def, "kestrova"), kHelp);
}

TEST(CliParser, VersionRequestAnswersVersionAlone) {
  auto def = kestrova();
  for (const char* word : {"-V", "--version"}) {
    auto out = parse(def, "kestrova", {word});
    ASSERT_TRUE(out.ok);
    // Unlike help, the version entry carries a null value with one occurrence; no version text
    // comes from the definition.
    EXPECT_EQ(out.matches, (Json{{"args", {{"version", {{"value", nullptr}, {"occurrences", 1}}}}},
                                 {"subcommand", nullptr}}));
  }
}

TEST(CliParser, RefusedCommandLinesGiveTheFailureText) {
  auto def = kestrova();
  struct Case {
    std::vector<std::string> words;
    std::string problem;
  } cases[] = {
      {{"a", "b", "c"}, "unexpected argument 'c' found"},
      {{"--bogus"}, "unexpected argument '--bogus' found"},
      {{"a", "-x"}, "unexpected argument '-x' found"},
      {{"--help=1"}, "unexpected argument '--help=1' found"},
      {{"a", "\xff\xfe"}, "invalid UTF-8 was detected in one or more arguments"},
      // The first decisive word wins: the error comes before a later help request.
      {{"a", "b", "c", "--help"}, "unexpected argument 'c' found"},
  };
  // Every refusal uses the same wrapper, so only the problem text differs between cases.
  // "--help=1" is refused rather than read as help, and bytes that are not UTF-8 get a fixed
  // message instead of being echoed.
  for (const auto& c : cases) {
    auto out = parse(def, "kestrova", c.words);
    EXPECT_FALSE(out.ok);
    EXPECT_EQ(out.error, failure(c.problem));
  }
}

TEST(CliParser, TextsFollowTheDefinition) {
  // A null JSON value is taken as an empty definition: no description line, a usage line holding
  // only the program name, and no Arguments section.
  auto bare = parse_definition(nullptr);
  EXPECT_EQ(help_text(bare, "tool"),
            "Usage: tool\n\nOptions:\n  -h, --help     Print help\n  -V, --version  Print version\n");
  // An argument without takesValue is still listed as [source], with its description after the
  // padded name.
  auto described = parse_definition(Json::parse(R"({"args": [
      {"index": 1, "name": "source", "description": "where to read"}]})"));
  EXPECT_EQ(help_text(described, "t"),
            "Usage: t [source]\n\nArguments:\n  [source]  where to read\n\n"
            "Options:\n  -h, --help     Print help\n  -V, --version  Print version\n");
}

TEST(CliParser, ManPageListsWhatTheHelpLists) {
  // The first two strings appear quoted in the .TH line after the upper-cased name and section 1,
  // with every hyphen written as \- as roff needs. The third string becomes the DESCRIPTION body.
  // NAME joins the program name and the definition's description. An argument without a
  // description gets a .TP and a .B line and nothing more.
  EXPECT_EQ(
      man_page(kestrova(), "kestrova", {"2026-12-15", "Kestrova 0.7.1", "Compares.\nTwo trees."}),
      ".TH KESTROVA 1 \"2026\\-12\\-15\" \"Kestrova 0.7.1\" \"User Commands\"\n"
      ".SH NAME\nkestrova \\- visually compare the contents of two directory trees\n"
      ".SH SYNOPSIS\n.B kestrova\n[left] [right]\n"
      ".SH DESCRIPTION\nCompares.\nTwo trees.\n"
      ".SH ARGUMENTS\n.TP\n.B [left]\n.TP\n.B [right]\n"
      ".SH OPTIONS\n.TP\n.B \\-h, \\-\\-help\nPrint help\n.TP\n.B \\-V, \\-\\-version\nPrint version\n");
}

TEST(CliParser, ManPageTextIsTakenLiterally) {
  auto def = parse_definition(Json::parse(R"({"description": "tool", "args": [
      {"index": 1, "name": "source", "description": ".hidden \\ path"}]})"));
  // Text that begins with a quote or a dot would be read by roff as a control line, so it gets \&
  // in front. This is checked on each line of a multi-line description. A backslash becomes \e.
  const std::string page = man_page(def, "tool", {"d", "s", "'quoted\n.line"});
  EXPECT_NE(page.find(".SH NAME\ntool \\- tool\n.SH SYNOPSIS\n.B tool\n[source]\n"), std::string::npos)
      << page;
  EXPECT_NE(page.find(".SH DESCRIPTION\n\\&'quoted\n\\&.line\n"), std::string::npos) << page;
  EXPECT_NE(page.find(".B [source]\n\\&.hidden \\e path\n"), std::string::npos) << page;
  // No arguments: a synopsis of the name alone and no ARGUMENTS section.
  const std::string bare = man_page(parse_definition(nullptr), "tool", {"d", "s", ""});
  // Because SYNOPSIS runs straight into OPTIONS, an empty description string also leaves out the
  // DESCRIPTION section.
  EXPECT_NE(bare.find(".SH SYNOPSIS\n.B tool\n.SH OPTIONS\n"), std::string::npos) << bare;
}

TEST(CliParser, UnsupportedDefinitionsAreRefused) {
  // Each text must throw std::invalid_argument. The cases are: a short flag, an index that is
  // missing, 0, negative or fractional, a gap (index 2 without 1), a repeated name, a name that
  // clashes with the built-in help, a required argument, subcommands, and a top level that is not
  // an object.
  for (const char* text : {
           R"({"args": [{"name": "x", "short": "x"}]})",
           R"({"args": [{"name": "x"}]})",
           R"({"args": [{"name": "x", "index": 2}]})",
           R"({"args": [{"name": "x", "index": 0}]})",
           R"({"args": [{"name": "x", "index": -1}]})",
           R"({"args": [{"name": "x", "index": 1.5}]})",
           R"({"args": [{"name": "x", "index": 1}, {"name": "x", "index": 2}]})",
           R"({"args": [{"name": "help", "index": 1}]})",
           R"({"args": [{"name": "x", "index": 1, "required": true}]})",
           R"({"subcommands": {"run": {}}})",
           R"([1])",
       }) {
    EXPECT_THROW(parse_definition(Json::parse(text)), std::invalid_argument) << text;
  }
}

TEST(CliParser, PositionsAsSignedOrUnsignedNumbers) {
  // A definition built in C++ carries signed numbers; JSON text gives unsigned ones.
  const Json built = {
      {"args", Json::array({{{"index", 2}, {"name", "right"}}, {{"index", 1}, {"name", "left"}}})}};
  // Confirms the premise: an integer built in C++ is stored as signed, so the signed path really
  // is exercised below.
  ASSERT_TRUE(built["args"][0]["index"].is_number_integer() &&
              !built["args"][0]["index"].is_number_unsigned());
  // The arguments come back ordered by index, although they were given as right then left.
  const Definition def = parse_definition(built);
  ASSERT_EQ(def.args.size(), 2u);
  EXPECT_EQ(def.args[0].name, "left");
  EXPECT_EQ(def.args[0].index, 1u);
  EXPECT_EQ(def.args[1].index, 2u);
  // A float equal to a valid position (1.0) is refused as well, so positions must be JSON
  // integers, not values that merely convert to one.
  for (const Json& index : {Json(0), Json(-1), Json(1.0), Json("1"), Json(4294967297ull)}) {
    EXPECT_THROW(parse_definition(Json{{"args", Json::array({{{"index", index}, {"name", "x"}}})}}),
                 std::invalid_argument)
        << index.dump();
  }
}

TEST(CliParser, ProgramNameAndCommandLineBlock) {
  EXPECT_EQ(program_name("/usr/local/bin/kestrova"), "kestrova");
  EXPECT_EQ(program_name("./build/src/kestrova"), "kestrova");
  EXPECT_EQ(program_name("kestrova"), "kestrova");
  // Bytes that are not valid UTF-8 are replaced in the returned name, while the path up to the
  // last slash is dropped as usual.
  EXPECT_EQ(program_name("/x/k\xff"), "k\xEF\xBF\xBD");
  // One replacement for each maximal ill-formed subpart, not for each byte.
  EXPECT_EQ(program_name("/x/k\xE2\x82"), "k\xEF\xBF\xBD");
  // The first three bytes form one ill-formed subpart and give one replacement. The last three
  // give one replacement each, as the expected output shows.
  EXPECT_EQ(program_name("\xF0\x9F\x98"
                         "a\xED\xA0\x80"),
            "\xEF\xBF\xBD"
            "a\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(program_name("k\xC3\xB6ln"), "k\xC3\xB6ln");
  using namespace std::string_literals;
  // split_cmdline cuts at each NUL and drops the final terminator. A space stays inside its word,
  // and two NULs in a row give an empty word.
  EXPECT_EQ(split_cmdline("prog\0a b\0\0c\0"s), (std::vector<std::string>{"prog", "a b", "", "c"}));
  // program_arguments reads this process's own command line, so its first word names the test
  // binary.
  auto own = program_arguments();
  ASSERT_FALSE(own.empty());
  EXPECT_EQ(program_name(own[0]), "unit_tests");
}

}  // namespace
}  // namespace shell::cli
