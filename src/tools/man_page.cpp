// Build tool: writes the manual page of the executable from the command-line
// definition of the built-in configuration, through the same parser that
// answers --help, so that the two cannot tell different things.
//
//   man_page <out.1> <program> <date> <description>

#include <cstdio>
#include <exception>
#include <fstream>
#include <iostream>

#include "context.hpp"
#include "core/cli_parser.hpp"

int main(int argc, char** argv) {
  if (argc != 5) {
    std::cerr << "usage: man_page <out.1> <program> <date> <description>\n";
    return 2;
  }
  try {
    const shell::Context context = kestrova::build_generated_context({});
    const shell::cli::Definition def = shell::cli::parse_definition(context.config.plugins.at("cli"));
    const std::string page = shell::cli::man_page(
        def, argv[2], {argv[3], context.config.product_name + " " + context.config.version, argv[4]});
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out << page;
    if (!out.flush()) {
      std::cerr << "man_page: cannot write " << argv[1] << "\n";
      return 1;
    }
  } catch (const std::exception& e) {
    std::cerr << "man_page: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
