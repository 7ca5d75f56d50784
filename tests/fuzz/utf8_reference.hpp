// A deliberately plain UTF-8 decoder for the fuzz targets to check against:
// it replaces each maximal subpart of an ill-formed sequence with U+FFFD,
// working from code point ranges instead of byte tables.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace fuzzref {

// Whether `b[0..k)` can still be completed into a well-formed sequence of
// `total` bytes: the code points it can reach must meet the valid range for
// that length outside the surrogates.
inline bool completable(const unsigned char* b, std::size_t k, std::size_t total) {
  static constexpr std::uint32_t kLeadMask[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  static constexpr std::uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  static constexpr std::uint32_t kMax[] = {0, 0x7F, 0x7FF, 0xFFFF, 0x10FFFF};
  std::uint32_t value = b[0] & kLeadMask[total];
  for (std::size_t j = 1; j < k; ++j) {
    if ((b[j] & 0xC0) != 0x80) return false;
    value = value << 6 | (b[j] & 0x3F);
  }
  const unsigned free_bits = 6 * static_cast<unsigned>(total - k);
  const std::uint32_t lo = value << free_bits;
  const std::uint32_t hi = lo | ((1u << free_bits) - 1);
  const std::uint32_t a = lo > kMin[total] ? lo : kMin[total];
  const std::uint32_t z = hi < kMax[total] ? hi : kMax[total];
  if (a > z) return false;
  // [a, z] minus the surrogates D800..DFFF is empty only inside them.
  return !(a >= 0xD800 && z <= 0xDFFF);
}

inline std::size_t sequence_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 0;
}

inline std::string lossy(std::string_view in) {
  const auto* s = reinterpret_cast<const unsigned char*>(in.data());
  const std::size_t n = in.size();
  std::string out;
  std::size_t i = 0;
  while (i < n) {
    const std::size_t total = sequence_length(s[i]);
    std::size_t k = 0;  // longest completable prefix
    if (total != 0) {
      for (std::size_t len = 1; len <= total && i + len <= n; ++len) {
        if (!completable(s + i, len, total)) break;
        k = len;
      }
    }
    if (k == total && total != 0) {
      out.append(in.substr(i, k));
      i += k;
    } else {
      out += "\xEF\xBF\xBD";
      i += k == 0 ? 1 : k;
    }
  }
  return out;
}

inline bool valid(std::string_view in) { return lossy(in) == in; }

}  // namespace fuzzref
