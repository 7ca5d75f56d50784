// The web-process extension's private directory: what a start leaves, what it
// clears away, and two starts at the same moment.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "gtk/extension_dir.hpp"

namespace {

namespace fs = std::filesystem;
using shell::gtk::ExtensionDir;

constexpr const char* kPrefix = "app-web-extension-";

struct ExtensionDirTest : testing::Test {
  fs::path runtime = fs::temp_directory_path() / ("extension-dir-" + std::to_string(getpid()));
  void SetUp() override { fs::create_directories(runtime); }
  void TearDown() override { fs::remove_all(runtime); }

  std::vector<std::string> directories() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(runtime)) {
      if (e.is_directory()) names.push_back(e.path().filename().string());
    }
    return names;
  }
};

bool holds_extension(const ExtensionDir& dir) {
  struct stat st {};
  return stat((dir.path() + "/shell-web-extension.so").c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
         st.st_size > 0;
}

TEST_F(ExtensionDirTest, AFreshPrivateDirectoryRemovedAtTheEnd) {
  std::string path;
  {
    ExtensionDir dir(runtime.string(), kPrefix);
    path = dir.path();
    EXPECT_TRUE(holds_extension(dir));
    EXPECT_EQ(fs::status(path).permissions(), fs::perms::owner_all);
    EXPECT_EQ(fs::path(path).filename().string().rfind(kPrefix, 0), 0u);
  }
  EXPECT_FALSE(fs::exists(path));
}

TEST_F(ExtensionDirTest, ClearsWhatDeadRunsLeftAndKeepsALiveOne) {
  // A dead run's directory: its file unlocked; an empty one from a run that
  // died before writing; and another program's directory.
  fs::create_directories(runtime / (std::string(kPrefix) + "dead01"));
  std::ofstream(runtime / (std::string(kPrefix) + "dead01") / "shell-web-extension.so") << "x";
  fs::create_directories(runtime / (std::string(kPrefix) + "dead02"));
  fs::create_directories(runtime / "other-program");
  ExtensionDir live(runtime.string(), kPrefix);
  ExtensionDir next(runtime.string(), kPrefix);
  EXPECT_TRUE(holds_extension(live));
  EXPECT_TRUE(holds_extension(next));
  auto names = directories();
  std::sort(names.begin(), names.end());
  std::vector<std::string> want{fs::path(live.path()).filename().string(),
                                fs::path(next.path()).filename().string(), "other-program"};
  std::sort(want.begin(), want.end());
  EXPECT_EQ(names, want);
}

TEST_F(ExtensionDirTest, TwoStartsAtOnceKeepEachOthersFile) {
  // Each start clears what it takes for dead runs while the other one is
  // making its own directory.
  std::atomic<int> lost{0};
  auto starts = [&] {
    for (int i = 0; i < 1000 && lost == 0; ++i) {
      try {
        ExtensionDir dir(runtime.string(), kPrefix);
        if (!holds_extension(dir)) ++lost;
      } catch (const std::exception&) {
        ++lost;
      }
    }
  };
  std::thread other(starts);
  starts();
  other.join();
  EXPECT_EQ(lost, 0);
}

}  // namespace
