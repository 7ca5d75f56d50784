/*
 * Checks the string helpers in path_rules. resolve reads a list of paths against an optional
 * working directory, normalize removes dot segments and repeated slashes, and join, basename,
 * dirname, extname and is_absolute split, combine or classify paths.
 */
#include <gtest/gtest.h>

#include "core/path_rules.hpp"

namespace pr = shell::path_rules;

TEST(PathRules, ResolveAgainstCwdAndNormalise) {
  struct Case {
    std::vector<std::string> paths;
    const char* want;
  };
  const Case cases[] = {
      {{"projects"}, "/home/me/projects"},
      {{"./a/./b/"}, "/home/me/a/b"},
      {{"../x"}, "/home/x"},
      {{"../../../.."}, "/"},
      {{"/../a"}, "/a"},
      {{"/a//b///c/"}, "/a/b/c"},
      {{"/a/b/../../.."}, "/"},
      {{"/"}, "/"},
      {{"//"}, "/"},
      {{}, "/home/me"},
      {{""}, "/home/me"},
      {{"a", "/etc", "b"}, "/etc/b"},
      {{"a", "..", "b"}, "/home/me/b"},
      {{"dir with space/ü"}, "/home/me/dir with space/ü"},
      {{"a/.../b"}, "/home/me/a/.../b"},
  };
  for (const Case& c : cases) {
    // Paths are read left to right, and an absolute one starts over from itself, so only what
    // follows /etc counts. '..' never climbs above the root, and '...' is an ordinary name.
    EXPECT_EQ(pr::resolve(c.paths, "/home/me"), c.want) << testing::PrintToString(c.paths);
  }
}

TEST(PathRules, ResolveWithoutCwdOnlyFromAnAbsolutePath) {
  // Without a cwd, relative parts before the last absolute path are ignored.
  EXPECT_EQ(pr::resolve({"/a", "b"}, std::nullopt), "/a/b");
  EXPECT_EQ(pr::resolve({"x", "/a", "", "../b"}, std::nullopt), "/b");
  // When no path is absolute, there is nothing to resolve from, so the result is none.
  for (const std::vector<std::string>& paths : {std::vector<std::string>{}, {""}, {"a"}, {"a", "..", "b"}})
    EXPECT_EQ(pr::resolve(paths, std::nullopt), std::nullopt) << testing::PrintToString(paths);
}

TEST(PathRules, Normalize) {
  EXPECT_EQ(pr::normalize("/a//b/./c/../d/"), "/a/b/d");
  EXPECT_EQ(pr::normalize("/../.."), "/");
  EXPECT_EQ(pr::normalize("a/b/../c"), "a/c");
  // A relative path keeps the leading '..' parts it cannot cancel, an absolute one drops them at
  // the root, and an empty result becomes '.'.
  EXPECT_EQ(pr::normalize("../a/../.."), "../..");
  EXPECT_EQ(pr::normalize("a/.."), ".");
  EXPECT_EQ(pr::normalize(""), ".");
  EXPECT_EQ(pr::normalize("/.."), "/");
}

TEST(PathRules, JoinParentAndName) {
  EXPECT_EQ(pr::join({"/home/me/projects", "src"}), "/home/me/projects/src");
  EXPECT_EQ(pr::join({"/", "etc"}), "/etc");
  // Slashes at the joins collapse, and a later part that starts with '/' does not restart the
  // path. The result is normalised, so '/a' joined with '..' gives '/'.
  EXPECT_EQ(pr::join({"/a/", "/b/"}), "/a/b");
  EXPECT_EQ(pr::join({"a", "", "b"}), "a/b");
  EXPECT_EQ(pr::join({"/a", ".."}), "/");
  EXPECT_EQ(pr::join({}), ".");
}

TEST(PathRules, Basename) {
  EXPECT_EQ(pr::basename("/home/me/projects"), "projects");
  EXPECT_EQ(pr::basename("/home/me/projects/"), "projects");
  // The suffix is removed only if something is left, so '.txt' keeps its whole name.
  EXPECT_EQ(pr::basename("/tmp/file.txt", ".txt"), "file");
  EXPECT_EQ(pr::basename("/tmp/.txt", ".txt"), ".txt");
  EXPECT_EQ(pr::basename("/tmp/file.txt", ".md"), "file.txt");
  EXPECT_EQ(pr::basename("name"), "name");
  // A root, an empty path or a path ending in '..' has no last name.
  EXPECT_EQ(pr::basename("/"), std::nullopt);
  EXPECT_EQ(pr::basename(""), std::nullopt);
  EXPECT_EQ(pr::basename("/a/.."), std::nullopt);
}

TEST(PathRules, DirnameExtnameIsAbsolute) {
  EXPECT_EQ(pr::dirname("/a/b"), "/a");
  EXPECT_EQ(pr::dirname("/a"), "/");
  EXPECT_EQ(pr::dirname("a"), ".");
  EXPECT_EQ(pr::dirname("/"), std::nullopt);
  EXPECT_EQ(pr::extname("/a/b.tar.gz"), "gz");
  // A leading dot marks a hidden name, not an extension. A trailing dot counts as no extension.
  // Dots in a directory name are ignored.
  EXPECT_EQ(pr::extname("/a/.bashrc"), std::nullopt);
  EXPECT_EQ(pr::extname("/a/b."), std::nullopt);
  EXPECT_EQ(pr::extname("/a.d/b"), std::nullopt);
  EXPECT_TRUE(pr::is_absolute("/x"));
  EXPECT_FALSE(pr::is_absolute("x/"));
  EXPECT_FALSE(pr::is_absolute(""));
}
