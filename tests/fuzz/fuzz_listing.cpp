// The listing reply's JSON writer: any name bytes must come out as a JSON
// string of exactly the fixed form, holding the name with invalid UTF-8
// replaced, and a whole record must parse back to its fields.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "check.hpp"
#include "listing.hpp"
#include "utf8_reference.hpp"

namespace {

// The fixed escaping of the listing reply, written out the long way.
std::string expected_literal(std::string_view decoded) {
  std::string out = "\"";
  for (const char ch : decoded) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case 0x08:
        out += "\\b";
        break;
      case 0x09:
        out += "\\t";
        break;
      case 0x0A:
        out += "\\n";
        break;
      case 0x0C:
        out += "\\f";
        break;
      case 0x0D:
        out += "\\r";
        break;
      default:
        if (c < 0x20) {
          static const char kHex[] = "0123456789abcdef";
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 0xF];
        } else {
          out += ch;
        }
    }
  }
  return out + "\"";
}

// Copies up to 8 bytes in host byte order into the low-addressed bytes of v. With fewer than 8
// bytes left, the rest of v stays zero, and with none left it returns 0. It advances the caller's
// pointer and count, so the next call reads on from there.
std::uint64_t take_u64(const std::uint8_t*& data, std::size_t& size) {
  std::uint64_t v = 0;
  const std::size_t n = size < 8 ? size : 8;
  std::memcpy(&v, data, n);
  data += n;
  size -= n;
  return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view whole(reinterpret_cast<const char*>(data), size);
  const std::string decoded = fuzzref::lossy(whole);

  // The six-byte prefix shows that append_string adds to the string rather than replacing it. The
  // erase then leaves only the literal.
  std::string lit = "prefix";
  kestrova::json::append_string(lit, whole);
  check(lit.starts_with("prefix"), "append_string keeps what was there");
  lit.erase(0, 6);
  check(fuzzref::valid(lit), "string literal is valid UTF-8");
  check(lit == expected_literal(decoded), "string literal has the fixed form");
  // With no callback and exceptions off, input that does not parse gives a discarded value instead
  // of throwing, so the is_string check below reports it.
  const auto parsed = nlohmann::json::parse(lit, nullptr, false);
  check(parsed.is_string(), "string literal parses as a JSON string");
  check(parsed.get_ref<const std::string&>() == decoded, "string parses back to the decoded name");

  // A whole record: size, time, kind, then the name.
  const std::uint64_t file_size = take_u64(data, size);
  const std::uint64_t mtime = take_u64(data, size);
  // The byte after the two numbers gives the kind through its low bit, and it is consumed only if
  // present. Whatever remains is the name. With 17 bytes in all, the name is empty.
  const bool is_dir = size > 0 && (data[0] & 1);
  if (size > 0) ++data, --size;
  const std::string_view name(reinterpret_cast<const char*>(data), size);

  std::string record = "{\"name\":";
  kestrova::json::append_string(record, name);
  record += ",\"is_directory\":";
  record += is_dir ? "true" : "false";
  record += ",\"size\":";
  // At this point nothing follows the number, so substr from here yields exactly the digits that
  // append_unsigned wrote.
  const std::size_t number_at = record.size();
  kestrova::json::append_unsigned(record, file_size);
  check(record.substr(number_at) == std::to_string(file_size), "unsigned is plain decimal");
  record += ",\"time_modified\":";
  kestrova::json::append_unsigned(record, mtime);
  record += "}";

  // ordered_json keeps members in insertion order, so dump() can equal the record only if the
  // writer adds no whitespace, keeps this key order and uses the same escapes as the library's own
  // compact output.
  const auto rec = nlohmann::ordered_json::parse(record, nullptr, false);
  check(rec.is_object() && rec.size() == 4, "record parses as an object of four members");
  check(rec.dump() == record, "record is compact and in key order");
  check(rec["name"].get<std::string>() == fuzzref::lossy(name), "record name");
  check(rec["is_directory"].get<bool>() == is_dir, "record kind");
  check(rec["size"].is_number_unsigned() && rec["size"].get<std::uint64_t>() == file_size, "record size");
  check(rec["time_modified"].is_number_unsigned() && rec["time_modified"].get<std::uint64_t>() == mtime,
        "record time");
  return 0;
}
