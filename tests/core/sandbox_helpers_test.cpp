/*
 * Checks missing_sandbox_helpers. It takes helper paths paired with package names and returns an
 * empty string when every path is an executable file, or else one message naming each missing path
 * and its package.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "../../shell/src/core/sandbox_helpers.hpp"

namespace shell {
namespace {

namespace fs = std::filesystem;

struct SandboxHelpers : testing::Test {
  // The process id in the directory name keeps test processes running at the same time apart.
  fs::path dir = fs::temp_directory_path() / ("sandbox-helpers-" + std::to_string(getpid()));
  std::string bwrap = (dir / "bwrap").string();
  std::string proxy = (dir / "xdg-dbus-proxy").string();

  void SetUp() override { fs::create_directories(dir); }
  void TearDown() override { fs::remove_all(dir); }

  // Writes a small script and sets its mode exactly, so the execute bits come only from mode.
  void file(const std::string& path, mode_t mode) {
    std::ofstream(path) << "#!/bin/sh\n";
    ASSERT_EQ(chmod(path.c_str(), mode), 0);
  }
  std::string missing() {
    const SandboxHelper helpers[] = {{bwrap.c_str(), "bubblewrap"}, {proxy.c_str(), "xdg-dbus-proxy"}};
    return missing_sandbox_helpers(helpers);
  }
};

TEST_F(SandboxHelpers, BothExecutableIsNothingToSay) {
  file(bwrap, 0755);
  // 0700 shows that the owner's execute bit alone is enough.
  file(proxy, 0700);
  EXPECT_EQ(missing(), "");
}

TEST_F(SandboxHelpers, AbsentNotExecutableOrADirectoryIsMissing) {
  file(proxy, 0755);
  const std::pair<const char*, std::function<void()>> cases[] = {
      {"absent", [] {}},
      {"not executable", [&] { file(bwrap, 0644); }},
      {"a directory", [&] { fs::create_directory(bwrap); }},
  };
  for (const auto& [what, make] : cases) {
    // Each case starts with bwrap gone, then creates its own kind of unusable entry.
    fs::remove_all(bwrap);
    make();
    EXPECT_EQ(missing(), "The window cannot open: the web view's sandbox needs " + bwrap +
                             ", which is missing or not executable. Install the package bubblewrap.")
        << what;
  }
}

TEST_F(SandboxHelpers, BothMissingAreNamedTogether) {
  // With two helpers missing, the paths and the packages are each joined by 'and', and the wording
  // turns plural.
  EXPECT_EQ(missing(), "The window cannot open: the web view's sandbox needs " + bwrap + " and " + proxy +
                           ", which are missing or not executable. Install the packages bubblewrap and "
                           "xdg-dbus-proxy.");
}

}  // namespace
}  // namespace shell
