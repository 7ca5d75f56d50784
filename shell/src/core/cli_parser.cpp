/*
 * Builds and runs a small command-line parser from a JSON definition of positional arguments.
 * parse_definition checks the configuration and turns it into a Definition sorted by position.
 * parse then walks the words: it answers a help or version request at once, rejects unknown
 * options, fills positional slots in order, and returns its matches as JSON with an args object
 * and a null subcommand. help_text and man_page share the section list from help_sections, and
 * error_text wraps a problem with the usage line. program_arguments reads the process's command
 * line from /proc and splits it at NUL bytes.
 */
#include "core/cli_parser.hpp"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <limits>
#include <set>
#include <stdexcept>

#include "shell/utf8.hpp"

namespace shell::cli {
namespace {

// These are all the keys an argument object may have; parse_definition refuses any other key, and
// refuses required and multiple unless they are false.
const std::set<std::string> kSupportedArgKeys = {"name",        "index",    "takesValue",
                                                 "description", "required", "multiple"};

struct HelpEntry {
  std::string label;
  std::string help;
};

void append_section(std::string& out, const char* heading, const std::vector<HelpEntry>& entries) {
  std::size_t width = 0;
  // Labels are padded to the widest label in the same section plus two spaces. With "-h, --help"
  // and "-V, --version" (13 characters), each help text starts after 17 characters.
  for (const auto& e : entries) width = std::max(width, e.label.size());
  out += '\n';
  out += heading;
  out += ":\n";
  for (const auto& e : entries) {
    out += "  ";
    out += e.label;
    out.append(width + 2 - e.label.size(), ' ');
    out += e.help;
    out += '\n';
  }
}

struct HelpSection {
  const char* heading;
  std::vector<HelpEntry> entries;
};

// What the help lists, for the help text and the manual page alike.
std::vector<HelpSection> help_sections(const Definition& def) {
  std::vector<HelpSection> sections;
  if (!def.args.empty()) {
    std::vector<HelpEntry> entries;
    for (const auto& a : def.args) entries.push_back({"[" + a.name + "]", a.description});
    sections.push_back({"Arguments", std::move(entries)});
  }
  // The Options section is always present, even for a definition without arguments.
  sections.push_back({"Options", {{"-h, --help", "Print help"}, {"-V, --version", "Print version"}}});
  return sections;
}

std::string synopsis(const Definition& def) {
  std::string words;
  for (const auto& a : def.args) words += " [" + a.name + "]";
  return words;
}

// Text as roff reads it literally: backslashes and hyphens escaped, and no
// line taken for a request.
std::string roff(std::string_view text) {
  std::string out;
  bool line_start = true;
  for (char c : text) {
    // A line starting with "." or "'" would be read as a roff request, so the zero-width \& is put
    // in front of it. line_start is true for the first character and after every newline.
    if (line_start && (c == '.' || c == '\'')) out += "\\&";
    if (c == '\\') {
      out += "\\e";
    } else if (c == '-') {
      out += "\\-";
    } else {
      out += c;
    }
    line_start = c == '\n';
  }
  return out;
}

std::string drop_trailing_blanks(std::string text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\n')) text.pop_back();
  text += '\n';
  return text;
}

}  // namespace

Definition parse_definition(const Json& config) {
  Definition def;
  if (config.is_null()) return def;
  if (!config.is_object()) throw std::invalid_argument("the cli configuration is not an object");
  // Top-level keys are checked first, so an unsupported key fails even when args is also
  // malformed. Here args is only checked to be a list; its entries are read below.
  for (const auto& [key, value] : config.items()) {
    if (key == "description") {
      if (!value.is_string()) throw std::invalid_argument("`description` is not a text");
      def.description = value.get<std::string>();
    } else if (key == "args") {
      if (!value.is_array()) throw std::invalid_argument("`args` is not a list");
    } else {
      throw std::invalid_argument("unsupported key `" + key + "` in the cli configuration");
    }
  }
  if (config.contains("args")) {
    for (const auto& arg : config["args"]) {
      if (!arg.is_object() || !arg.contains("name") || !arg["name"].is_string())
        throw std::invalid_argument("an argument definition without a name");
      ArgDef a;
      a.name = arg["name"].get<std::string>();
      for (const auto& [key, value] : arg.items()) {
        if (!kSupportedArgKeys.count(key))
          throw std::invalid_argument("argument `" + a.name + "`: unsupported key `" + key + "`");
        // required or multiple given as false is accepted; any other value, whether true or not a
        // boolean, is refused.
        if ((key == "required" || key == "multiple") && value != false)
          throw std::invalid_argument("argument `" + a.name + "`: `" + key + "` is not supported");
      }
      // A position written in C++ is a signed JSON number, one read from JSON
      // text an unsigned one: both count.
      const auto index = arg.find("index");
      // The upper bound keeps get<unsigned> from truncating, and 0 or a negative position is
      // refused.
      if (index == arg.end() || !index->is_number_integer() || *index < 1 ||
          *index > std::numeric_limits<unsigned>::max())
        throw std::invalid_argument("argument `" + a.name + "` has no position (`index`)");
      a.index = index->get<unsigned>();
      if (arg.contains("takesValue")) {
        if (!arg["takesValue"].is_boolean())
          throw std::invalid_argument("argument `" + a.name + "`: `takesValue` is not a boolean");
        a.takes_value = arg["takesValue"].get<bool>();
      }
      if (arg.contains("description")) {
        if (!arg["description"].is_string())
          throw std::invalid_argument("argument `" + a.name + "`: `description` is not a text");
        a.description = arg["description"].get<std::string>();
      }
      if (a.name.empty() || a.name == "help" || a.name == "version")
        throw std::invalid_argument("argument name `" + a.name + "` is reserved or empty");
      for (const auto& other : def.args)
        if (other.name == a.name) throw std::invalid_argument("argument `" + a.name + "` is defined twice");
      def.args.push_back(std::move(a));
    }
  }
  std::sort(def.args.begin(), def.args.end(),
            [](const ArgDef& x, const ArgDef& y) { return x.index < y.index; });
  // After sorting, the positions must be exactly 1 to n. {2, 1} passes, {1, 3} fails at the second
  // entry, and a repeated position such as {1, 1} fails too.
  for (std::size_t i = 0; i < def.args.size(); ++i)
    if (def.args[i].index != i + 1)
      throw std::invalid_argument("argument positions must run 1, 2, 3 ... without gaps");
  return def;
}

std::string usage_line(const Definition& def, std::string_view program) {
  return "Usage: " + std::string(program) + synopsis(def);
}

std::string help_text(const Definition& def, std::string_view program) {
  std::string out;
  if (!def.description.empty()) out += def.description + "\n\n";
  out += usage_line(def, program) + "\n";
  for (const auto& section : help_sections(def)) append_section(out, section.heading, section.entries);
  return drop_trailing_blanks(std::move(out));
}

std::string man_page(const Definition& def, std::string_view program, const ManHeader& header) {
  std::string upper(program);
  for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
  // The description names the program before " - " and then says what it
  // does; the NAME line wants only the latter.
  std::string_view summary = def.description;
  // For "demo - shows pictures", the NAME line reads "demo \- shows pictures", built from the
  // program name and the text after " - ". Without " - ", the whole description is used.
  if (auto dash = summary.find(" - "); dash != std::string_view::npos) summary.remove_prefix(dash + 3);
  std::string out = ".TH " + roff(upper) + " 1 \"" + roff(header.date) + "\" \"" + roff(header.source) +
                    "\" \"User Commands\"\n.SH NAME\n" + roff(program) + " \\- " + roff(summary) +
                    "\n.SH SYNOPSIS\n.B " + roff(program) + "\n";
  // substr(1) drops the leading space that synopsis puts before every word.
  if (std::string words = synopsis(def); !words.empty()) out += roff(words.substr(1)) + "\n";
  if (!header.description.empty()) out += ".SH DESCRIPTION\n" + roff(header.description) + "\n";
  for (const auto& section : help_sections(def)) {
    std::string heading(section.heading);
    for (char& c : heading) c = char(std::toupper(static_cast<unsigned char>(c)));
    out += ".SH " + heading + "\n";
    for (const auto& e : section.entries) {
      out += ".TP\n.B " + roff(e.label) + "\n";
      if (!e.help.empty()) out += roff(e.help) + "\n";
    }
  }
  return out;
}

std::string error_text(const Definition& def, std::string_view program, std::string_view problem) {
  std::string out = "error: ";
  out += problem;
  out += "\n\n";
  out += usage_line(def, program);
  out += "\n\nFor more information, try '--help'.\n";
  return out;
}

Outcome parse(const Definition& def, std::string_view program, const std::vector<std::string>& words) {
  auto fail = [&](const std::string& problem) {
    Outcome o;
    o.error = error_text(def, program, problem);
    return o;
  };
  auto only = [](const char* key, Json value) {
    Outcome o;
    o.ok = true;
    // A help or version request replaces all positional matches: args holds only that key, with
    // the help text or null as its value.
    o.matches = {{"args", {{key, {{"value", std::move(value)}, {"occurrences", 1}}}}},
                 {"subcommand", nullptr}};
    return o;
  };
  auto help = [&] { return only("help", help_text(def, program)); };
  auto version = [&] { return only("version", nullptr); };

  std::vector<const std::string*> values(def.args.size(), nullptr);
  std::size_t next = 0;
  bool only_positionals = false;
  for (const auto& word : words) {
    if (!utf8::valid(word)) return fail("invalid UTF-8 was detected in one or more arguments");
    // After the first "--", every word is taken as a positional value, including a further "--" or
    // a word starting with "-".
    if (!only_positionals && word == "--") {
      only_positionals = true;
      continue;
    }
    if (!only_positionals && word.size() > 2 && word.starts_with("--")) {
      if (word == "--help") return help();
      if (word == "--version") return version();
      return fail("unexpected argument '" + word + "' found");
    }
    // A lone "-" is not an option and is taken as a positional value. In a cluster only the first
    // letter decides: "-hx" asks for help, while "-xh" fails on x.
    if (!only_positionals && word.size() > 1 && word[0] == '-') {
      // A cluster of short options, taken letter by letter.
      for (std::size_t i = 1; i < word.size(); ++i) {
        if (word[i] == 'h') return help();
        if (word[i] == 'V') return version();
        std::size_t len = 1;
        while (i + len < word.size() && (static_cast<unsigned char>(word[i + len]) & 0xC0) == 0x80) ++len;
        return fail("unexpected argument '-" + word.substr(i, len) + "' found");
      }
    }
    // More words than defined arguments is an error; fewer words leave the remaining arguments
    // unset.
    if (next >= values.size()) return fail("unexpected argument '" + word + "' found");
    values[next++] = &word;
  }

  Json args = Json::object();
  // An argument that got no word still appears, with a null value and zero occurrences.
  for (std::size_t i = 0; i < def.args.size(); ++i) {
    if (values[i])
      args[def.args[i].name] = {{"value", *values[i]}, {"occurrences", 1}};
    else
      args[def.args[i].name] = {{"value", nullptr}, {"occurrences", 0}};
  }
  Outcome o;
  o.ok = true;
  o.matches = {{"args", std::move(args)}, {"subcommand", nullptr}};
  return o;
}

std::string program_name(std::string_view argv0) {
  // Only the text after the last "/" is kept: "/usr/bin/demo" gives "demo".
  auto slash = argv0.rfind('/');
  if (slash != std::string_view::npos) argv0.remove_prefix(slash + 1);
  return utf8::lossy(argv0);
}

std::vector<std::string> split_cmdline(std::string_view raw) {
  std::vector<std::string> words;
  while (!raw.empty()) {
    // A trailing NUL ends the loop without adding an empty word: "a\0b\0" gives "a" and "b", while
    // "a\0\0b" keeps an empty word between them.
    auto nul = raw.find('\0');
    words.emplace_back(raw.substr(0, nul));
    if (nul == std::string_view::npos) break;
    raw.remove_prefix(nul + 1);
  }
  return words;
}

std::vector<std::string> program_arguments() {
  // If the file cannot be opened, the stream reads nothing and the result is an empty list.
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return split_cmdline(raw);
}

}  // namespace shell::cli
