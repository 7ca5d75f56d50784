/*
 * Answers the host's own two commands inside shell::serve_or_reject. Each reads its string
 * arguments through string_arg, which turns a missing or mistyped argument into a rejection. The
 * rejection's text names what actually arrived, worded by describe and, for floats, by
 * format_float.
 */
#include "handle_invoke.hpp"

#include <charconv>
#include <cmath>
#include <string>
#include <string_view>

#include "listing.hpp"
#include "shell/args.hpp"

namespace kestrova {

namespace {

// Shortest round-trip form of a double, laid out the way the rejection texts
// have always shown floats: "1.5", "5.0", "1e20", "1.25e-7".
std::string format_float(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
  char buf[64];
  const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
  std::string out;
  if (sci.front() == '-') {
    out.push_back('-');
    sci.remove_prefix(1);
  }
  const std::size_t e_pos = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e_pos)) {
    if (c != '.') digits.push_back(c);
  }
  int exp10 = 0;
  std::string_view exp_text = sci.substr(e_pos + 1);
  if (exp_text.front() == '+') exp_text.remove_prefix(1);
  std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exp10);

  // value = digits x 10^k, and 10^(kk-1) <= value < 10^kk
  const int length = static_cast<int>(digits.size());
  // k is the power of ten that scales the integer digit string, and kk is the number of digits
  // before the decimal point. For 1.5 the scientific text is 1.5e+00, which gives digits 15, k =
  // -1 and kk = 1, so the second branch prints 1.5. For 5 it gives digits 5, k = 0 and kk = 1, so
  // the first branch prints 5.0.
  const int k = exp10 - (length - 1);
  const int kk = length + k;
  if (k >= 0 && kk <= 16) {
    out += digits;
    out.append(static_cast<std::size_t>(k), '0');
    out += ".0";
  } else if (kk > 0 && kk <= 16) {
    out += digits.substr(0, static_cast<std::size_t>(kk));
    out += '.';
    out += digits.substr(static_cast<std::size_t>(kk));
  } else if (kk > -5 && kk <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-kk), '0');
    out += digits;
  } else {
    out += digits[0];
    if (length > 1) {
      out += '.';
      out += digits.substr(1);
    }
    out += 'e';
    out += std::to_string(kk - 1);
  }
  return out;
}

// Words a JSON value's type for rejection texts. Strings appear quoted and escaped by dump,
// containers only by their kind, and both null and discarded read "null".
std::string describe(const shell::Json& value) {
  using T = shell::Json::value_t;
  switch (value.type()) {
    case T::boolean:
      return value.get<bool>() ? "boolean `true`" : "boolean `false`";
    case T::number_integer:
      return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
    case T::number_unsigned:
      return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
    case T::number_float:
      return "floating point `" + format_float(value.get<double>()) + "`";
    case T::string:
      return "string " + value.dump();
    case T::array:
      return "sequence";
    case T::object:
      return "map";
    case T::binary:
      return "byte array";
    case T::null:
    case T::discarded:
      break;
  }
  return "null";
}

// The string argument `key`; refuses the call when it is absent or of
// another type, naming the value it got.
std::string string_arg(const shell::Invoke& call, const std::string& key) {
  const shell::Json& value = shell::sent_arg(call, key);
  if (!value.is_string()) {
    throw shell::bad_arg(call, key, "invalid type: " + describe(value) + ", expected a string");
  }
  return value.get<std::string>();
}

}  // namespace

// string_arg runs before the reply text is built, so a bad argument throws inside the lambda
// before anything is resolved.
bool handle_invoke(shell::Invoke& call) {
  return shell::serve_or_reject(call, [&] {
    if (call.command == "read_directory") {
      call.responder.resolve_text(read_directory(string_arg(call, "path")));
      return true;
    }
    if (call.command == "greet") {
      call.responder.resolve_text("Hello, " + string_arg(call, "name") +
                                  "! You've been greeted from the Kestrova host.");
      return true;
    }
    return false;
  });
}

}  // namespace kestrova
