#include <shared_signin/net/signin_client.h>

#include <utility>

#include <shared_signin/url/handoff_url.h>
#include <talvo_text/fatal.h>

#include "net/curl_library.h"

namespace talvo::signin {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr SigninClient::Settings kSigninSettings{
    .user_agent = "TalvoDesktop-Signin/0.1.0",
    .connect_timeout = 4s,
    .head_timeout = 8s,
    .total_timeout = 0s,
};
// The HTTP client's defaults, with its usual total limit.
constexpr SigninClient::Settings kFallbackSettings{
    .user_agent = nullptr,
    .connect_timeout = 0s,
    .head_timeout = 0s,
    .total_timeout = 30s,
};
// Counted from the start of reading a 2xx body.
constexpr std::chrono::milliseconds kBodyReadLimit = 8s;
// Replies of the sign-in server are small; a larger body is no reply of its.
constexpr std::size_t kBodySizeMax = std::size_t{1} << 20;

// The loaded library; only called once curl_library() has succeeded.
const CurlLibrary& curl() {
  return *curl_library();
}

struct EasyDeleter {
  void operator()(CURL* easy) const { curl().easy_cleanup(easy); }
};
struct MultiDeleter {
  void operator()(CURLM* multi) const { curl().multi_cleanup(multi); }
};
struct HeaderListDeleter {
  void operator()(curl_slist* list) const { curl().slist_free_all(list); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;
using HeaderList = std::unique_ptr<curl_slist, HeaderListDeleter>;

CURLcode global_init_once() {
  static const CURLcode result = curl().global_init(CURL_GLOBAL_DEFAULT);
  return result;
}

CURLcode apply_settings(CURL* easy, const SigninClient::Settings& settings) {
  CURLcode code = CURLE_OK;
  if (settings.user_agent) code = curl().easy_setopt(easy, CURLOPT_USERAGENT, settings.user_agent);
  if (code == CURLE_OK && settings.connect_timeout > 0s) {
    code = curl().easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                              static_cast<long>(settings.connect_timeout.count()));
  }
  if (code == CURLE_OK && settings.total_timeout > 0s) {
    code = curl().easy_setopt(easy, CURLOPT_TIMEOUT_MS,
                              static_cast<long>(settings.total_timeout.count()));
  }
  return code;
}

// The HTTP client's reason for refusing `settings`, if it does.
std::optional<std::string> settings_refused(const SigninClient::Settings& settings) {
  if (const CURLcode code = global_init_once(); code != CURLE_OK) {
    return curl().easy_strerror(code);
  }
  const EasyHandle probe(curl().easy_init());
  if (!probe) return "curl_easy_init failed";
  if (const CURLcode code = apply_settings(probe.get(), settings); code != CURLE_OK) {
    return curl().easy_strerror(code);
  }
  return std::nullopt;
}

bool append_header(HeaderList& list, const char* header) {
  curl_slist* head = curl().slist_append(list.get(), header);
  if (!head) return false;  // the old list is left as it was
  (void)list.release();
  list.reset(head);
  return true;
}

// RFC 9110 field-value bytes: visible characters, space, tab and obs-text.
bool is_header_value(std::string_view value) {
  for (const char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte < 0x20 && byte != '\t') || byte == 0x7F) return false;
  }
  return true;
}

std::optional<std::string> compact_json(const nlohmann::json& body) {
  try {
    return body.dump();
  } catch (const nlohmann::json::type_error&) {  // text that is not UTF-8
    return std::nullopt;
  }
}

}  // namespace

// One request on its own easy handle, driven through a multi handle so that
// the wait for the reply head and the read of the body have limits of their own.
struct SigninReply::Transfer {
  std::unique_ptr<CURLM, MultiDeleter> multi{curl().multi_init()};
  EasyHandle easy{curl().easy_init()};
  HeaderList headers;
  std::string request_body;
  std::string reply_body;
  bool attached = false;
  bool head_complete = false;
  long status = 0;
  std::optional<CURLcode> finished;

  Transfer() = default;
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;
  ~Transfer() {
    if (attached) curl().multi_remove_handle(multi.get(), easy.get());
  }

  // Runs the transfer until `reached` holds: false when it ends otherwise or
  // `deadline` passes first (no deadline when it is nullopt).
  template <typename Goal>
  bool run_until(Goal reached, std::optional<Clock::time_point> deadline) {
    while (true) {
      int running = 0;
      if (curl().multi_perform(multi.get(), &running) != CURLM_OK) return false;
      int queued = 0;
      while (const CURLMsg* message = curl().multi_info_read(multi.get(), &queued)) {
        if (message->msg == CURLMSG_DONE) finished = message->data.result;
      }
      if (reached(*this)) return true;
      if (finished) return false;
      int wait_ms = 1000;
      if (deadline) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now());
        if (left <= 0ms) return false;
        wait_ms = static_cast<int>(std::min<std::chrono::milliseconds>(left, 1s).count());
      }
      if (curl().multi_poll(multi.get(), nullptr, 0, wait_ms, nullptr) != CURLM_OK) return false;
    }
  }

  static size_t on_header(char* data, size_t size, size_t count, void* user) {
    auto& self = *static_cast<Transfer*>(user);
    const std::string_view line(data, size * count);
    if (line == "\r\n" || line == "\n") {
      long code = 0;
      curl().easy_getinfo(self.easy.get(), CURLINFO_RESPONSE_CODE, &code);
      // An interim 1xx head is followed by the real one.
      if (code >= 200) {
        self.status = code;
        self.head_complete = true;
      }
    }
    return size * count;
  }

  // Taking fewer bytes than given ends the transfer with a write error.
  static size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto& self = *static_cast<Transfer*>(user);
    const size_t length = size * count;
    if (!self.head_complete || length > kBodySizeMax - self.reply_body.size()) return 0;
    self.reply_body.append(data, length);
    return length;
  }
};

SigninReply::SigninReply(std::unique_ptr<Transfer> transfer) : transfer_(std::move(transfer)) {}
SigninReply::SigninReply(SigninReply&&) noexcept = default;
SigninReply& SigninReply::operator=(SigninReply&&) noexcept = default;
SigninReply::~SigninReply() = default;

long SigninReply::status() const {
  return transfer_->status;
}

std::optional<std::string> SigninReply::read_body(std::chrono::milliseconds limit) {
  const bool complete = transfer_->run_until(
      [](const Transfer& t) { return t.finished == CURLE_OK; }, Clock::now() + limit);
  if (!complete) return std::nullopt;
  return std::move(transfer_->reply_body);
}

std::expected<SigninReply, SigninNetError> SigninClient::post_json(
    std::string_view path, const nlohmann::json& body,
    std::optional<std::string_view> bearer_token) const {
  const auto unavailable = std::unexpected(SigninNetError::Unavailable);
  const auto start = Clock::now();
  if (!curl_library()) return unavailable;
  auto transfer = std::make_unique<SigninReply::Transfer>();
  CURL* easy = transfer->easy.get();
  if (!transfer->multi || !easy) return unavailable;

  std::optional<std::string> body_text = compact_json(body);
  if (!body_text) return unavailable;
  transfer->request_body = std::move(*body_text);

  // No "Expect: 100-continue" round trip before the body.
  for (const char* header : {"Content-Type: application/json", "Expect:"}) {
    if (!append_header(transfer->headers, header)) return unavailable;
  }
  if (bearer_token) {
    if (!is_header_value(*bearer_token)) return unavailable;
    const std::string authorization = "Authorization: Bearer " + std::string(*bearer_token);
    if (!append_header(transfer->headers, authorization.c_str())) return unavailable;
  }

  const std::string url = std::string(signin_base) + std::string(path);
  CURLcode code = apply_settings(easy, settings_);
  const auto set = [&](CURLoption option, auto value) {
    if (code == CURLE_OK) code = curl().easy_setopt(easy, option, value);
  };
  set(CURLOPT_URL, url.c_str());
  set(CURLOPT_VERBOSE, 0L);
  set(CURLOPT_NOSIGNAL, 1L);  // called from any thread
  // A name lookup still running when a limit ends the transfer is left to
  // finish on its own instead of being waited for.
  set(CURLOPT_QUICK_EXIT, 1L);
  set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  set(CURLOPT_POST, 1L);
  set(CURLOPT_POSTFIELDS, transfer->request_body.c_str());
  set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(transfer->request_body.size()));
  set(CURLOPT_HTTPHEADER, transfer->headers.get());
  set(CURLOPT_HEADERFUNCTION, &SigninReply::Transfer::on_header);
  set(CURLOPT_HEADERDATA, transfer.get());
  set(CURLOPT_WRITEFUNCTION, &SigninReply::Transfer::on_body);
  set(CURLOPT_WRITEDATA, transfer.get());
  if (code != CURLE_OK) return unavailable;
  if (curl().multi_add_handle(transfer->multi.get(), easy) != CURLM_OK) return unavailable;
  transfer->attached = true;

  std::optional<Clock::time_point> head_deadline;
  if (settings_.head_timeout > 0s) head_deadline = start + settings_.head_timeout;
  const bool head_arrived = transfer->run_until(
      [](const SigninReply::Transfer& t) { return t.head_complete; }, head_deadline);
  if (!head_arrived) return unavailable;
  return SigninReply(std::move(transfer));
}

SigninClientHandle build_signin_client() {
  // Without libcurl every request of the client is Unavailable.
  if (!curl_library()) return SigninClientHandle(new SigninClient(kSigninSettings));
  std::string refusal;
  for (const SigninClient::Settings* settings : {&kSigninSettings, &kFallbackSettings}) {
    const std::optional<std::string> refused = settings_refused(*settings);
    if (!refused) return SigninClientHandle(new SigninClient(*settings));
    refusal = *refused;
  }
  die(refusal);
}

std::expected<nlohmann::json, SigninNetError> read_json_reply(SigninReply reply) {
  const long status = reply.status();
  if (status == 401 || status == 403) return std::unexpected(SigninNetError::Unauthorized);
  if (status < 200 || status > 299) return std::unexpected(SigninNetError::Unavailable);
  const std::optional<std::string> body = reply.read_body(kBodyReadLimit);
  if (!body) return std::unexpected(SigninNetError::BadReply);
  nlohmann::json value = nlohmann::json::parse(*body, nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return std::unexpected(SigninNetError::BadReply);
  return value;
}

}  // namespace talvo::signin
