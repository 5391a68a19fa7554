// Eight processes share a counter under the device lock; one of them is
// killed while it holds the lock. No increment may be lost, and the killed
// holder's lock must be taken over once it is stale (by the other workers,
// or by the test itself when they were all done before the kill).
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include <shared_signin/device_lock.h>

namespace talvo::signin {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kProcesses = 8;
constexpr int kCycles = 100;
// Short staleness keeps the takeover quick; holders here hold for well
// under a millisecond, so even a loaded machine never makes them look stale.
constexpr DeviceLockTiming kTiming{.poll = 1ms, .staleness = 1500ms};
constexpr std::chrono::milliseconds kWait = 60s;

int read_counter(const fs::path& counter) {
  std::ifstream file(counter);
  int value = 0;
  file >> value;
  return value;
}

// The new value becomes visible only by the rename, so a holder killed in
// the middle leaves the old value whole.
bool write_counter(const fs::path& counter, int value) {
  const fs::path next = counter.string() + ".next-" + std::to_string(::getpid());
  {
    std::ofstream file(next);
    file << value << "\n";
    if (!file.flush()) return false;
  }
  return ::rename(next.c_str(), counter.c_str()) == 0;
}

// One process's share of the work. At `stop_at` (if any) it takes the lock,
// begins the increment, tells the parent on `holding_fd` and waits to be
// killed.
[[noreturn]] void run_worker(const fs::path& dir, int stop_at, int holding_fd) {
  const fs::path counter = dir / "counter";
  for (int cycle = 0; cycle < kCycles; ++cycle) {
    auto lock = acquire_device_lock(dir, kWait, kTiming);
    if (!lock) ::_exit(2);
    const int value = read_counter(counter);
    std::this_thread::sleep_for(100us);  // widens any window in which two could hold it
    if (cycle == stop_at) {
      std::ofstream(counter.string() + ".next-" + std::to_string(::getpid())) << value + 1;
      [[maybe_unused]] const ssize_t told = ::write(holding_fd, "h", 1);
      for (;;) ::pause();
    }
    if (!write_counter(counter, value + 1)) ::_exit(3);
  }
  ::_exit(0);
}

TEST(DeviceLockReliability, NoIncrementLostWhenAHolderIsKilled) {
  const fs::path dir =
      fs::path(::testing::TempDir()) / ("lock-reliability-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  std::mt19937 random(std::random_device{}());
  const int victim = std::uniform_int_distribution<int>(0, kProcesses - 1)(random);
  const int stop_at = std::uniform_int_distribution<int>(5, kCycles - 5)(random);

  int holding[2];
  ASSERT_EQ(::pipe(holding), 0);
  std::vector<pid_t> workers;
  for (int i = 0; i < kProcesses; ++i) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(holding[0]);
      run_worker(dir, i == victim ? stop_at : -1, holding[1]);
    }
    workers.push_back(pid);
  }
  ::close(holding[1]);

  char signal_byte = 0;
  ASSERT_EQ(::read(holding[0], &signal_byte, 1), 1) << "the chosen worker never held the lock";
  ::close(holding[0]);
  ASSERT_TRUE(fs::exists(dir / "device.lock"));
  ASSERT_EQ(::kill(workers[static_cast<std::size_t>(victim)], SIGKILL), 0);

  for (int i = 0; i < kProcesses; ++i) {
    int status = 0;
    ASSERT_EQ(::waitpid(workers[static_cast<std::size_t>(i)], &status, 0),
              workers[static_cast<std::size_t>(i)]);
    if (i == victim) {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    } else {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
          << "worker " << i << " failed to take the lock or to count (status " << status << ")";
    }
  }

  // Every finished increment counts; the killed one's unfinished one does not.
  EXPECT_EQ(read_counter(dir / "counter"), (kProcesses - 1) * kCycles + stop_at);
  // The next to want the lock takes the killed holder's over once it is
  // stale: here, also when every other worker had finished before the kill.
  {
    const auto lock = acquire_device_lock(dir, kWait, kTiming);
    EXPECT_TRUE(lock.has_value()) << "the abandoned lock was never taken over";
  }
  EXPECT_FALSE(fs::exists(dir / "device.lock")) << "the lock was not freed";
  for (const auto& entry : fs::directory_iterator(dir)) {
    EXPECT_EQ(entry.path().filename().string().find(".stale-"), std::string::npos)
        << "left behind: " << entry.path();
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace talvo::signin
