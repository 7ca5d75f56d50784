// shell::glob_match against a plain backtracking matcher over code points.
// Input: pattern, a NUL, then the text.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <vector>

#include "shell/acl.hpp"
#include "utf8_reference.hpp"

namespace {

// Code points of valid UTF-8.
std::vector<std::uint32_t> code_points(std::string_view s) {
  // Callers check validity first. The lead byte gives the length, and its low 7 - len bits start
  // the code point (0xFF >> (len + 1)). Each following byte adds six bits: C3 A9 gives 0x03 << 6 |
  // 0x29 = 0xE9.
  std::vector<std::uint32_t> out;
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    const std::size_t len = fuzzref::sequence_length(b);
    std::uint32_t cp = len == 1 ? b : b & (0xFF >> (len + 1));
    for (std::size_t k = 1; k < len; ++k) cp = cp << 6 | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    out.push_back(cp);
    i += len;
  }
  return out;
}

// A literal code point, ? for exactly one code point, or * for any run, empty included.
struct Tok {
  enum { kLit, kOne, kAny } kind;
  std::uint32_t cp;
};

std::optional<std::vector<Tok>> tokens(const std::vector<std::uint32_t>& p) {
  std::vector<Tok> out;
  for (std::size_t i = 0; i < p.size(); ++i) {
    if (p[i] == '\\') {
      if (i + 1 == p.size()) return std::nullopt;
      out.push_back({Tok::kLit, p[++i]});
    } else if (p[i] == '*') {
      out.push_back({Tok::kAny, 0});
    } else if (p[i] == '?') {
      out.push_back({Tok::kOne, 0});
    } else {
      out.push_back({Tok::kLit, p[i]});
    }
  }
  return out;
}

// Plain recursion over tokens and text. * tries every split from the empty run to the rest of the
// text, so time grows exponentially with the number of stars.
bool match(const Tok* p, const Tok* pe, const std::uint32_t* t, const std::uint32_t* te) {
  if (p == pe) return t == te;
  switch (p->kind) {
    case Tok::kAny:
      // k goes from t up to and including te; the end test comes after the call, so the empty
      // remainder is tried and k never passes te.
      for (const std::uint32_t* k = t;; ++k) {
        if (match(p + 1, pe, k, te)) return true;
        if (k == te) return false;
      }
    case Tok::kOne:
      return t != te && match(p + 1, pe, t + 1, te);
    case Tok::kLit:
      return t != te && *t == p->cp && match(p + 1, pe, t + 1, te);
  }
  return false;
}

}  // namespace

// The input is split at the first NUL. With no NUL the whole input is the pattern and the text is
// empty.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  const std::size_t nul = in.find('\0');
  const std::string_view pattern = in.substr(0, nul);
  const std::string_view text = nul == std::string_view::npos ? std::string_view() : in.substr(nul + 1);

  // This runs on every input, including ones the reference skips, so faults inside glob_match are
  // still caught.
  const bool got = shell::glob_match(pattern, text);
  // Patterns and texts reach the matcher from JSON, so valid UTF-8; the
  // reference is exponential, so short inputs only.
  if (!fuzzref::valid(pattern) || !fuzzref::valid(text)) return 0;
  const auto p = code_points(pattern);
  const auto t = code_points(text);
  std::size_t stars = 0;
  for (std::uint32_t c : p) stars += c == '*';
  // Keeps the reference affordable: at most 6 stars, 24 pattern and 32 text code points.
  if (stars > 6 || p.size() > 24 || t.size() > 32) return 0;
  const auto toks = tokens(p);
  // A pattern ending in a lone backslash is expected to match no text.
  const bool want = toks && match(toks->data(), toks->data() + toks->size(), t.data(), t.data() + t.size());
  if (got != want) {
    std::fprintf(stderr, "glob_match(\"%.*s\", \"%.*s\") = %d, expected %d\n",
                 static_cast<int>(pattern.size()), pattern.data(), static_cast<int>(text.size()), text.data(),
                 got, want);
    std::abort();
  }
  return 0;
}
