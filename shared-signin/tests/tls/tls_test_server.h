// The test side of run_in_tls_sandbox.py: scripts the replies of its
// tls_server.py and reads back what the server received.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace talvo::signin::testing {

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_file(const std::filesystem::path& path, std::string_view content) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

struct RecordedRequest {
  std::string method;
  std::string path;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  // The values of every header named `name`, compared without case.
  std::vector<std::string> header(std::string_view name) const {
    std::vector<std::string> values;
    for (const auto& [key, value] : headers) {
      if (std::ranges::equal(key, name, [](char a, char b) {
            return std::tolower(static_cast<unsigned char>(a)) ==
                   std::tolower(static_cast<unsigned char>(b));
          })) {
        values.push_back(value);
      }
    }
    return values;
  }
};

class TlsTestServer {
 public:
  // The server that run_in_tls_sandbox.py started, with no plan and no
  // requests seen as yet by this object; nothing outside the sandbox.
  static std::optional<TlsTestServer> from_environment() {
    const char* dir = std::getenv("TALVO_TLS_SERVER_DIR");
    const char* hosts = std::getenv("TALVO_TLS_HOSTS_FILE");
    const char* resolv = std::getenv("TALVO_TLS_RESOLV_FILE");
    if (!dir || !hosts || !resolv) return std::nullopt;
    return TlsTestServer(dir, hosts, resolv);
  }

  // Replies to `path` from now on. `mode`: "answer", "silent" or "stall-body".
  void reply(std::string_view path, int status, std::string_view body,
             std::string_view mode = "answer") {
    plan_["replies"][std::string(path)] = {{"status", status}, {"body", body}, {"mode", mode}};
    write_plan();
  }

  // Accepts connections but never starts TLS on them.
  void skip_handshake() {
    plan_["handshake"] = false;
    write_plan();
  }

  // What the server received since this object was made.
  std::vector<RecordedRequest> requests() const {
    std::vector<RecordedRequest> recorded;
    for (int n = first_request_;; ++n) {
      const auto stem = request_stem(n);
      if (!std::filesystem::exists(stem.string() + ".json")) return recorded;
      const auto meta = nlohmann::json::parse(read_file(stem.string() + ".json"));
      RecordedRequest request{meta["method"], meta["path"], {}, read_file(stem.string() + ".body")};
      for (const auto& header : meta["headers"]) request.headers.emplace_back(header[0], header[1]);
      recorded.push_back(std::move(request));
    }
  }

  const std::filesystem::path& hosts_file() const { return hosts_; }
  const std::filesystem::path& resolv_file() const { return resolv_; }

 private:
  TlsTestServer(std::filesystem::path dir, std::filesystem::path hosts,
                std::filesystem::path resolv)
      : dir_(std::move(dir)), hosts_(std::move(hosts)), resolv_(std::move(resolv)) {
    write_plan();
    while (std::filesystem::exists(request_stem(first_request_).string() + ".json")) {
      ++first_request_;
    }
  }

  std::filesystem::path request_stem(int n) const { return dir_ / "requests" / std::to_string(n); }

  void write_plan() const {
    write_file(dir_ / "plan.json.part", plan_.dump());
    std::filesystem::rename(dir_ / "plan.json.part", dir_ / "plan.json");
  }

  std::filesystem::path dir_;
  std::filesystem::path hosts_;
  std::filesystem::path resolv_;
  nlohmann::json plan_ = nlohmann::json::object();
  int first_request_ = 1;
};

// A port of a loopback address, bound but never served: a TCP connection to
// port 443 is refused, a UDP query to port 53 is never answered, for as long
// as this lives.
class UnservedAddress {
 public:
  UnservedAddress(int type, std::uint16_t port) : fd_(::socket(AF_INET, type, 0)) {
    std::random_device device;
    for (int attempt = 0; attempt < 200 && fd_ >= 0; ++attempt) {
      sockaddr_in where{};
      where.sin_family = AF_INET;
      where.sin_port = htons(port);
      where.sin_addr.s_addr = htonl(0x7F000000u | (1 + device() % 0xFFFFFD));
      if (::bind(fd_, reinterpret_cast<const sockaddr*>(&where), sizeof where) == 0) {
        char text[INET_ADDRSTRLEN] = {};
        address_ = ::inet_ntop(AF_INET, &where.sin_addr, text, sizeof text);
        return;
      }
    }
  }
  UnservedAddress(const UnservedAddress&) = delete;
  UnservedAddress& operator=(const UnservedAddress&) = delete;
  ~UnservedAddress() {
    if (fd_ >= 0) ::close(fd_);
  }

  // Empty when no address could be bound.
  const std::string& address() const { return address_; }

 private:
  int fd_;
  std::string address_;
};

struct RefusingAddress : UnservedAddress {
  RefusingAddress() : UnservedAddress(SOCK_STREAM, 443) {}
};

struct SilentNameServer : UnservedAddress {
  SilentNameServer() : UnservedAddress(SOCK_DGRAM, 53) {}
};

// Gives a file other content until it goes out of scope.
class FileOverride {
 public:
  FileOverride(std::filesystem::path path, std::string_view content)
      : path_(std::move(path)), saved_(read_file(path_)) {
    write_file(path_, content);
  }
  FileOverride(const FileOverride&) = delete;
  FileOverride& operator=(const FileOverride&) = delete;
  ~FileOverride() { write_file(path_, saved_); }

 private:
  std::filesystem::path path_;
  std::string saved_;
};

// Maps app.talvo.io to another address until it goes out of scope.
struct HostsOverride : FileOverride {
  HostsOverride(std::filesystem::path hosts, std::string_view address)
      : FileOverride(std::move(hosts),
                     "127.0.0.1 localhost\n" + std::string(address) + " app.talvo.io\n") {}
};

}  // namespace talvo::signin::testing
