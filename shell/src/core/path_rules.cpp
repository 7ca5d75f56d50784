/*
 * Lexical path operations on "/"-separated text. split drops empty and "." parts, and assemble
 * rebuilds a path from the parts that remain. normalize resolves ".." on top of those two. resolve
 * and join concatenate their inputs and then normalise the result. basename, dirname and extname
 * work on split's parts directly.
 */
#include "core/path_rules.hpp"

namespace shell::path_rules {
namespace {

std::vector<std::string_view> split(std::string_view path) {
  std::vector<std::string_view> parts;
  size_t i = 0;
  while (i < path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string_view::npos) j = path.size();
    std::string_view part = path.substr(i, j - i);
    // For example, "//a/./b/" gives ["a", "b"].
    if (!part.empty() && part != ".") parts.push_back(part);
    i = j + 1;
  }
  return parts;
}

std::string assemble(bool absolute, const std::vector<std::string_view>& parts) {
  std::string out = absolute ? "/" : "";
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) out += '/';
    out += parts[i];
  }
  // An absolute path with no parts stays "/", and a relative one becomes ".".
  if (out.empty()) out = ".";
  return out;
}

}  // namespace

bool is_absolute(std::string_view path) { return !path.empty() && path.front() == '/'; }

std::string normalize(std::string_view path) {
  const bool absolute = is_absolute(path);
  std::vector<std::string_view> out;
  for (std::string_view part : split(path)) {
    // A ".." takes back the name before it; one that cannot stays in a
    // relative path and goes at the root.
    if (part == ".." && !out.empty() && out.back() != "..") {
      out.pop_back();
    } else if (part != ".." || !absolute) {
      out.push_back(part);
    }
  }
  return assemble(absolute, out);
}

std::optional<std::string> resolve(const std::vector<std::string>& paths,
                                   std::optional<std::string_view> cwd) {
  // Only the last absolute path and those after it count; without one the
  // working directory is the start.
  auto from = paths.end();
  while (from != paths.begin() && !is_absolute(*(from - 1))) --from;
  std::string acc;
  if (from == paths.begin()) {
    if (!cwd) return std::nullopt;
    acc = *cwd;
  } else {
    --from;
  }
  for (auto p = from; p != paths.end(); ++p) {
    if (p->empty()) continue;
    if (!acc.empty()) acc += '/';
    acc += *p;
  }
  // A relative or empty cwd is anchored at the root, so cwd "" with ["a"] gives "/a".
  if (!is_absolute(acc)) acc.insert(0, "/");
  // For example, cwd "/home" with ["x", "../y"] gives "/home/x/../y", which normalises to
  // "/home/y".
  return normalize(acc);
}

std::string join(const std::vector<std::string>& paths) {
  std::string acc;
  for (const std::string& p : paths) {
    if (p.empty()) continue;
    // Unlike resolve, a later absolute part does not start afresh: join(["a", "/b"]) gives "a//b",
    // which normalises to "a/b". No parts at all give ".".
    if (!acc.empty()) acc += '/';
    acc += p;
  }
  return normalize(acc);
}

std::optional<std::string> basename(std::string_view path, std::string_view ext) {
  auto parts = split(path);
  // ".." is not resolved here, so "a/b/.." gives nothing, while "a/b/." gives "b".
  if (parts.empty() || parts.back() == "..") return std::nullopt;
  std::string name(parts.back());
  // For example, "a/b.txt" with ".txt" gives "b", while ".txt" with ".txt" stays ".txt".
  if (!ext.empty() && name.size() > ext.size() && name.ends_with(ext)) {
    name.resize(name.size() - ext.size());
  }
  return name;
}

std::optional<std::string> dirname(std::string_view path) {
  auto parts = split(path);
  if (parts.empty()) return std::nullopt;
  parts.pop_back();
  // "/a" gives "/" and "a" gives ".". The step is lexical, so "a/.." gives "a".
  return assemble(is_absolute(path), parts);
}

std::optional<std::string> extname(std::string_view path) {
  auto name = basename(path);
  if (!name) return std::nullopt;
  size_t dot = name->rfind('.');
  // A leading dot is not an extension, so ".bashrc" and "a." give nothing. "a.tar.gz" gives "gz",
  // without the dot.
  if (dot == std::string::npos || dot == 0 || dot + 1 == name->size()) return std::nullopt;
  return name->substr(dot + 1);
}

}  // namespace shell::path_rules
