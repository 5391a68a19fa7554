// File descriptors: the owner that closes one, and whole reads and writes
// that retry what a signal interrupts.
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <utility>

namespace talvo::text {

// A file descriptor, closed when it goes out of scope.
class UniqueFd {
 public:
  explicit UniqueFd(int fd = -1) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd();

  int get() const { return fd_; }

 private:
  int fd_;
};

// Every byte, in as many writes as it takes; a failure as its system text.
std::expected<void, std::string> write_all(int fd, std::string_view bytes);

// What `fd` gives up to its end, at most `limit` bytes; a failure as its
// system text.
std::expected<std::string, std::string> read_up_to(int fd, std::size_t limit);

}  // namespace talvo::text
