/*
 * Closes owned descriptors and moves whole byte strings through read and write, which may each
 * transfer less than asked. Both loops retry on EINTR and turn other errors into system text.
 */
#include "talvo_text/fd.h"

#include <algorithm>
#include <cerrno>

#include <unistd.h>

#include "talvo_text/text.h"

namespace talvo::text {
namespace {

// The first read asks for this much; each next one for as much as is held.
constexpr std::size_t kFirstRead = 4096;

}  // namespace

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  // Without this test, a self-move would close the descriptor and then keep its number.
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

UniqueFd::~UniqueFd() {
  if (fd_ >= 0) ::close(fd_);
}

std::expected<void, std::string> write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(os_error_text(errno));
    }
    // A zero-byte write sets no error and would otherwise loop forever.
    if (written == 0) return std::unexpected(std::string("the write made no progress"));
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

std::expected<std::string, std::string> read_up_to(int fd, std::size_t limit) {
  std::string bytes;
  std::size_t filled = 0;
  while (filled < limit) {
    // Large inputs double the buffer: 4096, 4096, 8192, 16384 bytes when reads come back full. A
    // limit of 10 asks for 10.
    const std::size_t wanted = std::min(limit - filled, std::max(kFirstRead, filled));
    bytes.resize(filled + wanted);
    const ssize_t got = ::read(fd, bytes.data() + filled, wanted);
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(os_error_text(errno));
    }
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  // Cuts off the zero bytes that resize added beyond what was read.
  bytes.resize(filled);
  return bytes;
}

}  // namespace talvo::text
