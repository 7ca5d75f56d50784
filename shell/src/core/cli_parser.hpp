// The command-line parser behind plugin:cli|cli_matches: a declarative list of
// positional arguments from the configuration, with help and version requests
// added. Texts follow the usual help layout, without colour codes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "shell/invoke.hpp"

namespace shell::cli {

struct ArgDef {
  std::string name;
  unsigned index = 0;  // position, counted from 1
  bool takes_value = false;
  std::string description;
};

struct Definition {
  std::string description;
  std::vector<ArgDef> args;  // in position order
};

// Reads the `cli` entry of the configuration's plugins section (null gives an
// empty definition). Throws std::invalid_argument for what this parser does
// not support or for an inconsistent definition.
Definition parse_definition(const Json& config);

std::string usage_line(const Definition& def, std::string_view program);
std::string help_text(const Definition& def, std::string_view program);
// The manual page (roff, man macros) of the program in section 1: NAME from
// the definition's description, SYNOPSIS from the usage line, then
// DESCRIPTION and the help text's sections with their entries.
struct ManHeader {
  std::string date;         // "2026-12-15"
  std::string source;       // "Kestrova 0.7.1"
  std::string description;  // paragraphs of the DESCRIPTION section
};
std::string man_page(const Definition& def, std::string_view program, const ManHeader& header);
// The whole failure text for `problem` ("unexpected argument 'x' found").
std::string error_text(const Definition& def, std::string_view program, std::string_view problem);

// clang-tidy 14 wrongly finds a throw in the implicit move of a Json member.
struct Outcome {  // NOLINT(bugprone-exception-escape)
  bool ok = false;
  Json matches;       // {args, subcommand} when ok
  std::string error;  // the failure text when not ok
};

// `words` are the arguments after the program name.
Outcome parse(const Definition& def, std::string_view program, const std::vector<std::string>& words);

// The last path component of argv[0], invalid UTF-8 replaced.
std::string program_name(std::string_view argv0);
// A NUL-separated argument block (as in /proc/<pid>/cmdline) split into words.
std::vector<std::string> split_cmdline(std::string_view raw);
// The process's own command line, program name first, read anew at each call.
std::vector<std::string> program_arguments();

}  // namespace shell::cli
