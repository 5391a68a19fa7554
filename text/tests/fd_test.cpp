/*
 * Runs the descriptor owner and the read and write loops against real pipes, an unnamed file and
 * descriptors that must fail. Ownership is checked by asking the system whether a descriptor
 * number is still open.
 */
#include "talvo_text/fd.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <limits>
#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace talvo::text {
namespace {

// F_GETFD changes nothing and fails on a closed number. The answer holds only while no other open
// has reused that number.
bool is_open(int fd) {
  return fcntl(fd, F_GETFD) != -1;
}

struct Pipe {
  UniqueFd reader;
  UniqueFd writer;
};

Pipe make_pipe() {
  int fds[2];
  EXPECT_EQ(pipe2(fds, O_CLOEXEC), 0);
  return {UniqueFd(fds[0]), UniqueFd(fds[1])};
}

// An unnamed file of this process, gone with its last descriptor.
UniqueFd scratch_file() {
  UniqueFd file(open("/tmp", O_RDWR | O_TMPFILE | O_CLOEXEC, 0600));
  EXPECT_GE(file.get(), 0);
  return file;
}

TEST(UniqueFd, ClosesWhenItGoesAndWhenItIsReplaced) {
  Pipe first = make_pipe();
  const int reader = first.reader.get();
  const int writer = first.writer.get();
  {
    UniqueFd moved(std::move(first.reader));
    EXPECT_EQ(first.reader.get(), -1);
    EXPECT_TRUE(is_open(reader));
  }
  EXPECT_FALSE(is_open(reader));

  // Assigning an empty owner closes the descriptor held until now.
  first.writer = UniqueFd();
  EXPECT_FALSE(is_open(writer));
  UniqueFd& self = first.writer;
  first.writer = std::move(self);  // moving into itself keeps nothing open and closes nothing twice
  EXPECT_EQ(first.writer.get(), -1);
}

TEST(WholeReadsAndWrites, ALargeTextCrossesAPipeWhole) {
  // Larger than a pipe holds, so the writes are partial and the reads many.
  std::string text(3u << 20, '\0');
  // i * 7 alone repeats every 256 bytes; the second term shifts the pattern, so a 4096-byte block
  // out of place would show.
  for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>(i * 7 + i / 4099);
  Pipe pipe = make_pipe();
  std::expected<std::string, std::string> got;
  // The reader needs its own thread: write_all blocks once the pipe is full.
  std::thread reading(
      [&] { got = read_up_to(pipe.reader.get(), std::numeric_limits<std::size_t>::max()); });
  const auto written = write_all(pipe.writer.get(), text);
  // Closing the last writer is what ends the read, so it must come before the join, which would
  // otherwise wait forever.
  pipe.writer = UniqueFd();
  reading.join();
  ASSERT_TRUE(written) << written.error();
  ASSERT_TRUE(got) << got.error();
  // Compared inside EXPECT_TRUE so that a failure prints the size, not 3 MiB of text.
  EXPECT_TRUE(*got == text) << got->size();
}

TEST(WholeReadsAndWrites, AReadStopsAtItsLimitOrAtTheEnd) {
  const UniqueFd file = scratch_file();
  ASSERT_TRUE(write_all(file.get(), "0123456789"));
  const struct {
    std::size_t limit;
    std::string expected;
  } cases[] = {
      {0, ""}, {4, "0123"}, {10, "0123456789"}, {11, "0123456789"}, {1u << 20, "0123456789"}};
  for (const auto& c : cases) {
    // The write and each read move the same file offset, so every case rewinds first.
    ASSERT_EQ(lseek(file.get(), 0, SEEK_SET), 0);
    const auto got = read_up_to(file.get(), c.limit);
    ASSERT_TRUE(got) << c.limit << ": " << got.error();
    EXPECT_EQ(*got, c.expected) << c.limit;
  }
  // The last case read all ten bytes and nothing rewound since.
  EXPECT_EQ(read_up_to(file.get(), 8).value(), "") << "at the end, nothing is left";
  EXPECT_TRUE(write_all(file.get(), "")) << "nothing to write is no failure";
}

TEST(WholeReadsAndWrites, FailuresCarryTheSystemText) {
  const UniqueFd read_only(open("/dev/null", O_RDONLY | O_CLOEXEC));
  ASSERT_GE(read_only.get(), 0);
  const std::string bad_descriptor = "Bad file descriptor (os error 9)";
  // Writing to a descriptor opened for reading only gives the same error as an invalid number.
  EXPECT_EQ(write_all(read_only.get(), "x").error(), bad_descriptor);
  EXPECT_EQ(write_all(-1, "x").error(), bad_descriptor);
  EXPECT_EQ(read_up_to(-1, 1).error(), bad_descriptor);
  // A directory opens for reading, but read itself refuses it, so the error comes from the loop.
  const UniqueFd folder(open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  EXPECT_EQ(read_up_to(folder.get(), 1).error(), "Is a directory (os error 21)");
}

}  // namespace
}  // namespace talvo::text
