// Lexical path rules of the path service (POSIX paths, "/" separator). No
// function here touches the file system.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace shell::path_rules {

bool is_absolute(std::string_view path);

// "." components are dropped, ".." removes the component before it (at the
// root it is dropped; at the start of a relative path it stays), repeated and
// trailing separators vanish. Only "/" itself ends with "/"; an empty
// relative result is ".".
std::string normalize(std::string_view path);

// Each path is taken relative to the result so far, starting at `cwd`; an
// absolute one starts afresh. Always absolute and normalised; nothing when
// the result would need `cwd` and there is none.
std::optional<std::string> resolve(const std::vector<std::string>& paths,
                                   std::optional<std::string_view> cwd);

// The parts joined by "/" (empty parts skipped), normalised.
std::string join(const std::vector<std::string>& paths);

// The last component (after normalising separators and "." components);
// nothing for "/", an empty path or one ending in "..". A non-empty `ext`
// that ends the name, and is not the whole name, is removed.
std::optional<std::string> basename(std::string_view path, std::string_view ext = {});

// The path without its last component ("/" for a top-level entry, "." for a
// single relative component); nothing for "/" and the empty path.
std::optional<std::string> dirname(std::string_view path);

// The text after the last "." of the base name, when that "." is neither its
// first nor its last character.
std::optional<std::string> extname(std::string_view path);

}  // namespace shell::path_rules
