// shell::utf8 against the plain decoder of the reference: the same repair,
// the same verdict, and characters that split the input without a gap.
#include <cstdint>
#include <string>
#include <string_view>

#include "check.hpp"
#include "shell/utf8.hpp"
#include "utf8_reference.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  const std::string want = fuzzref::lossy(in);
  check(shell::utf8::lossy(in) == want, "lossy matches the reference");
  check(shell::utf8::valid(in) == fuzzref::valid(in), "valid matches the reference");

  // Unit by unit: a valid unit is one whole character, an invalid one is a
  // single replacement, and together they rebuild the repaired text.
  std::string rebuilt;
  for (std::size_t i = 0; i < in.size();) {
    const shell::utf8::Unit unit = shell::utf8::next_unit(in, i);
    check(unit.length >= 1 && unit.length <= 4 && i + unit.length <= in.size(), "unit length");
    const std::string_view bytes = in.substr(i, unit.length);
    check(unit.valid == (fuzzref::lossy(bytes) == bytes &&
                         fuzzref::sequence_length(static_cast<unsigned char>(bytes[0])) == unit.length),
          "unit is one character or one subpart");
    rebuilt += unit.valid ? std::string(bytes) : std::string(shell::utf8::kReplacement);
    i += unit.length;
  }
  check(rebuilt == want, "units rebuild the repaired text");
  return 0;
}
