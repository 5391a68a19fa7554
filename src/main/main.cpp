// talvo-hvac: the desktop shell of the maker's HVAC panel.
#include <pthread.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <shared_signin/signin_store.h>
#include <shared_signin/vault.h>
#include <talvo_addresses/addresses.h>
#include <talvo_config/app_context.h>
#include <talvo_rules/locale.h>
#include <talvo_signin/signin.h>
#include <talvo_text/fatal.h>
#include <talvo_text/text.h>
#include <vessel/app.h>

#include "download_policy.h"
#include "invoke_handler.h"
#include "setup.h"

namespace talvo {

using text::os_error_text;
namespace {

constexpr std::size_t kContextStack = 8 * 1024 * 1024;

std::vector<std::string> collect_arguments(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 0; i < argc; ++i) {
    if (!text::is_utf8(argv[i])) {
      die("argument " + std::to_string(i) + " is not valid Unicode");
    }
    args.emplace_back(argv[i]);
  }
  return args;
}

void default_environment(const char* name) {
  if (std::getenv(name) != nullptr) return;
  if (setenv(name, "1", 0) != 0) {
    die(std::string("failed to set environment variable `") + name +
        "` to `1`: " + std::strerror(errno));
  }
}

// The context is built in one large routine, on a thread of its own with a big stack.
vessel::AppContext build_context_on_large_stack() {
  struct Job {
    EmbeddedAssetTable assets = embedded_asset_table();
    std::optional<vessel::AppContext> context;
  } job;
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  int rc = pthread_attr_setstacksize(&attributes, kContextStack);
  pthread_t thread;
  if (rc == 0) {
    rc = pthread_create(
        &thread, &attributes,
        [](void* arg) -> void* {
          auto* self = static_cast<Job*>(arg);
          self->context.emplace(build_app_context(std::move(self->assets)));
          return nullptr;
        },
        &job);
  }
  pthread_attr_destroy(&attributes);
  if (rc == 0) rc = pthread_join(thread, nullptr);
  if (rc != 0) die("unable to create thread with 8MiB stack: " + os_error_text(rc));
  return std::move(*job.context);
}

// Opens the process's keyring connection while GTK starts, so that the
// sign-in start finds it ready; it reads and writes nothing. A failure is
// left for the sign-in start to meet and report.
void open_keyring_early() {
  if (!signin::shared_signin_enabled()) return;
  try {
    std::thread([] { (void)signin::open_vault_entry(signin::vault_spec()); }).detach();
  } catch (const std::system_error&) {
    // The sign-in start opens the connection itself.
  }
}

}  // namespace

[[noreturn]] void app_main(int argc, char** argv) {
  const std::vector<std::string> args = collect_arguments(argc, argv);
  signin::signin_command_line(args);
  open_keyring_early();

  default_environment("WEBKIT_DISABLE_DMABUF_RENDERER");
  default_environment("WEBKIT_DISABLE_COMPOSITING_MODE");

  // The arguments after the program name (a process may be started without one).
  const std::span<const std::string> after_program =
      args.empty() ? std::span<const std::string>() : std::span(args).subspan(1);
  const std::string start = start_address(after_program);
  SetupCapture capture{product_title(), start};

  vessel::Builder builder;
  builder.invoke_handler(app_invoke_handler);
  builder.download_policy(download_folder_for);
  builder.setup([capture = std::move(capture)](vessel::AppHandle app) mutable {
    return app_setup(std::move(capture), std::move(app));
  });
  vessel::AppContext context = build_context_on_large_stack();
  auto app = builder.build(std::move(context));
  if (!app) die("error while running talvo desktop shell: " + app.error());
  app->run();
}

}  // namespace talvo

int main(int argc, char** argv) {
  talvo::app_main(argc, argv);
}
