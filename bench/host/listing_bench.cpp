// Lists a directory of 100,000 entries with read_directory and with a bare
// readdir + fstatat loop that builds nothing, and prints the ratio of the two.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>

#include <benchmark/benchmark.h>

#include "listing.hpp"

namespace {

// One entry in twenty is a directory, which gives 5,000 directories and 95,000 files.
constexpr int kEntries = 100'000;
constexpr int kDirectoryEvery = 20;  // one entry in twenty is a directory

// The fixture directory's path, set in main before any benchmark runs.
std::string g_dir;

// Makes a fresh directory under TMPDIR, or under /tmp when TMPDIR is unset or empty; any failure
// ends the process, since no benchmark can run without the fixture.
std::string make_fixture() {
  const char* base = std::getenv("TMPDIR");
  std::string tmpl = std::string(base && *base ? base : "/tmp") + "/kestrova-listing-bench-XXXXXX";
  if (!mkdtemp(tmpl.data())) {
    std::perror("mkdtemp");
    std::exit(1);
  }
  for (int i = 0; i < kEntries; ++i) {
    char name[64];
    if (i % kDirectoryEvery == 0) {
      std::snprintf(name, sizeof name, "/directory-%06d", i);
      if (mkdir((tmpl + name).c_str(), 0755) != 0) {
        std::perror("mkdir");
        std::exit(1);
      }
    } else {
      // File i is i*7 bytes long: file 1 has 7 bytes and file 99999 has 699,993; the names contain
      // spaces.
      std::snprintf(name, sizeof name, "/file number %06d.dat", i);
      const int fd = open((tmpl + name).c_str(), O_WRONLY | O_CREAT, 0644);
      if (fd < 0 || ftruncate(fd, static_cast<off_t>(i) * 7) != 0) {
        std::perror("create");
        std::exit(1);
      }
      close(fd);
    }
  }
  return tmpl;
}

// The floor: the same enumeration and status queries, no JSON.
std::uint64_t bare_loop(const char* path) {
  DIR* dir = opendir(path);
  // A directory that can't be opened yields 0, the same as an empty one.
  if (!dir) return 0;
  const int fd = dirfd(dir);
  std::uint64_t sum = 0;
  struct stat st;
  while (const dirent* e = readdir(dir)) {
    const char* n = e->d_name;
    // Skips "." and "..", and further down skips entries whose status fails and symbolic links.
    if (n[0] == '.' && (n[1] == '\0' || (n[1] == '.' && n[2] == '\0'))) continue;
    if (fstatat(fd, n, &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISLNK(st.st_mode)) continue;
    // The sum depends on every status, and DoNotOptimize keeps it, so the fstatat calls stay in
    // the measured work.
    sum += static_cast<std::uint64_t>(st.st_size) + static_cast<std::uint64_t>(st.st_mtim.tv_sec) +
           S_ISDIR(st.st_mode);
  }
  closedir(dir);
  return sum;
}

void BM_BareReaddirFstatat(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(bare_loop(g_dir.c_str()));
}

void BM_ReadDirectory(benchmark::State& state) {
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string reply = kestrova::read_directory(g_dir);
    bytes = reply.size();
    benchmark::DoNotOptimize(reply.data());
  }
  // Reports the size of the last reply next to the timing.
  state.counters["reply_bytes"] = static_cast<double>(bytes);
}

// Five repetitions with aggregates only, so the median the reporter keeps is taken over five runs.
BENCHMARK(BM_BareReaddirFstatat)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_ReadDirectory)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// Keeps the median real time of each benchmark for the ratio.
class MedianReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs) {
      // Keeps only the median aggregate, keyed by function name; GetAdjustedRealTime gives it in
      // the benchmark's unit, which is milliseconds here.
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
        medians[run.run_name.function_name] = run.GetAdjustedRealTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> medians;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Exits with 1 if any argument left over is not a benchmark flag.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  g_dir = make_fixture();
  kestrova::read_directory(g_dir);  // warm the caches for both sides

  MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  const auto bare = reporter.medians.find("BM_BareReaddirFstatat");
  const auto listing = reporter.medians.find("BM_ReadDirectory");
  // The ratio is printed only when both benchmarks ran, since a filter may leave one out, and the
  // floor is above zero.
  if (bare != reporter.medians.end() && listing != reporter.medians.end() && bare->second > 0) {
    std::printf(
        "\n%d entries: bare readdir+fstatat %.2f ms, read_directory %.2f ms, ratio %.3f (target <= 1.25)\n",
        kEntries, bare->second, listing->second, listing->second / bare->second);
  }
  std::error_code ec;
  // Uses the error_code overload, so a failed removal doesn't throw and the exit code stays 0.
  std::filesystem::remove_all(g_dir, ec);
  return 0;
}
