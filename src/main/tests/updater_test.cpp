#include "updater.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <thread>

#include <glib.h>
#include <gtest/gtest.h>

namespace talvo {
namespace {

TEST(InstallerName, CleaningAndKinds) {
  struct Case {
    std::string filename;
    std::optional<std::string> cleaned;
    bool known_kind;
  };
  const Case cases[] = {
      {"C:\\Users\\x\\..Setup 2.EXE..", "Setup2.EXE", true},
      {"app.AppImage", "app.AppImage", true},
      {"/home/u/Downloads/talvo_1.0-2.deb", "talvo_1.0-2.deb", true},
      {"pkg.tar.gz", "pkg.tar.gz", false},
      {"setup.msi", "setup.msi", true},
      {"...", std::nullopt, false},
      {"", std::nullopt, false},
      {"نصب.deb", "deb", false},
      {std::string(129, 'a') + ".deb", std::nullopt, false},
      {std::string(124, 'a') + ".deb", std::string(124, 'a') + ".deb", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.filename);
    const auto cleaned = clean_installer_name(c.filename);
    EXPECT_EQ(cleaned, c.cleaned);
    if (cleaned) {
      EXPECT_EQ(is_known_installer_kind(*cleaned), c.known_kind);
    }
  }
}

std::optional<std::string> decoded(std::string_view data) {
  std::vector<std::uint8_t> bytes{'l', 'e', 'f', 't', 'o', 'v', 'e', 'r'};
  if (!decode_update_base64(data, bytes)) return std::nullopt;
  return std::string(bytes.begin(), bytes.end());
}

TEST(UpdateBase64, DecodesByTheUpdaterRules) {
  struct Case {
    std::string data;
    std::optional<std::string> bytes;
  };
  const Case cases[] = {
      {"QUJD", "ABC"},
      {"QUJD\n", "ABC"},
      {"QUJD=!!", "ABC"},
      {"QU!D", std::nullopt},
      {"QQ", "A"},
      {"Q", ""},
      {"", ""},
      {" Q U\tJ\rD ", "ABC"},
      {"QUJDRA==", "ABCD"},
      {"QUJD\x01", std::nullopt},
      {"QUJD\xC3\xA9", std::nullopt},
      {"=QUJD", ""},
      {"////", "\xFF\xFF\xFF"},
      {"QUJDREVGR0hJ", "ABCDEFGHI"},
      {"QUJ DREVG R0hJ", "ABCDEFGHI"},
      {"QUJDREVGR0h", "ABCDEFGH"},
      {"QUJDREVGR0hJ=QUJD", "ABCDEFGHI"},
      {"QUJDREVGR0!J", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.data);
    EXPECT_EQ(decoded(c.data), c.bytes);
  }
}

// Groups of four symbols are decoded a group at a time; white space wherever
// it stands must leave the bytes as they are.
TEST(UpdateBase64, WhiteSpaceAnywhereKeepsTheBytes) {
  std::mt19937 random(7);
  for (int round = 0; round < 500; ++round) {
    std::string bytes(random() % 64, '\0');
    for (char& byte : bytes) byte = static_cast<char>(random());
    g_autofree char* encoded =
        g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
    std::string data;
    for (const char* at = encoded; *at; ++at) {
      while (random() % 4 == 0) data += " \t\r\n"[random() % 4];
      data += *at;
    }
    SCOPED_TRACE(data);
    EXPECT_EQ(decoded(data), bytes);
  }
}

TEST(UpdateProgress, PercentAndPayload) {
  EXPECT_EQ(progress_percent(1024, 0), -1);
  EXPECT_EQ(progress_percent(1024, 4096), 25);
  EXPECT_EQ(progress_percent(15, 10), 100);
  EXPECT_EQ(progress_percent(1, 200), 1);  // 0.5 rounds away from zero
  EXPECT_EQ(progress_percent(1, 201), 0);
  EXPECT_EQ(progress_json({1024, 4096, 25}), R"({"received":1024,"total":4096,"percent":25})");
  EXPECT_EQ(progress_json({1024, 0, -1}), R"({"received":1024,"total":0,"percent":-1})");
}

// The count is checked a block at a time: a byte out of place anywhere in a
// long text must count as the decoder does.
TEST(UpdateBase64, SizeAgreesWithTheDecoder) {
  std::mt19937 random(11);
  const std::string symbols = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  const std::string others = " \t\r\n=!@[`{\x7f\x80\xc3-.,:";
  for (int round = 0; round < 3000; ++round) {
    std::string data(random() % 300, 'A');
    const unsigned rarity = 1 + random() % 200;
    for (char& c : data) {
      c = random() % rarity == 0 ? others[random() % others.size()] : symbols[random() % 64];
    }
    SCOPED_TRACE(data);
    const auto bytes = decoded(data);
    const auto size = update_base64_size(data);
    ASSERT_EQ(size.has_value(), bytes.has_value());
    if (size) {
      EXPECT_EQ(*size, bytes->size());
    }
  }
  // Every byte value, at each end of a block and inside one.
  for (int value = 0; value < 256; ++value) {
    for (const std::size_t at : {0, 17, 63, 64}) {
      std::string data(128, 'Q');
      data[at] = static_cast<char>(value);
      SCOPED_TRACE(testing::Message() << "byte " << value << " at " << at);
      const auto bytes = decoded(data);
      const auto size = update_base64_size(data);
      ASSERT_EQ(size.has_value(), bytes.has_value());
      if (size) {
        EXPECT_EQ(*size, bytes->size());
      }
    }
  }
}

class UpdateDownload : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/talvo-updater-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    tmpdir_ = pattern;
    setenv("TMPDIR", tmpdir_.c_str(), 1);
  }
  void TearDown() override {
    slot_.reset();  // the writer ends before its folder goes
    std::filesystem::remove_all(tmpdir_);
    unsetenv("TMPDIR");
  }
  static std::string contents(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  static std::string base64(std::string_view bytes) {
    g_autofree char* encoded =
        g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
    return encoded;
  }
  // A chunk as the page's call hands it over: the text lives as long as the writer needs it.
  std::expected<std::uint64_t, std::string> chunk(std::string text) {
    auto owner = std::make_shared<const std::string>(std::move(text));
    return talvo_update_chunk(*slot_, owner, *owner, [this](const UpdateProgress& progress) {
      std::lock_guard lock(events_mutex_);
      events_.push_back(progress_json(progress));
    });
  }
  std::vector<std::string> events() {
    (void)slot_->settled();  // every event of what was handed over is in
    std::lock_guard lock(events_mutex_);
    return events_;
  }
  std::filesystem::path folder() const { return tmpdir_ / "talvo-update"; }
  std::filesystem::path uid_folder() const {
    return tmpdir_ / ("talvo-update-" + std::to_string(geteuid()));
  }

  std::filesystem::path tmpdir_;
  std::unique_ptr<UpdateSlot> slot_ = std::make_unique<UpdateSlot>();
  std::mutex events_mutex_;
  std::vector<std::string> events_;
  const vessel::AppHandle no_app_{nullptr};  // only for answers given before any start
};

TEST_F(UpdateDownload, BeginAppendAndRestart) {
  EXPECT_EQ(chunk("QUJD").error(), "no download in progress");

  const auto path = talvo_update_begin(*slot_, "x/Talvo Setup.deb", 6);
  ASSERT_TRUE(path) << path.error();
  EXPECT_EQ(*path, (folder() / "TalvoSetup.deb").string());
  struct stat info {};
  ASSERT_EQ(stat(folder().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  EXPECT_EQ(chunk("QUJD"), 3u);
  EXPECT_EQ(chunk("QU!D").error(), "bad base64");
  EXPECT_EQ(chunk(""), 3u);
  EXPECT_EQ(events(), (std::vector<std::string>{R"({"received":3,"total":6,"percent":50})",
                                                R"({"received":3,"total":6,"percent":50})"}));
  EXPECT_EQ(contents(*path), "ABC");
  EXPECT_EQ(talvo_update_install(no_app_, *slot_).error(), "size mismatch");

  // A second begin starts again from an emptied file; the other file stays.
  ASSERT_TRUE(talvo_update_begin(*slot_, "other.AppImage", std::nullopt));
  EXPECT_EQ(chunk("QQ"), 1u);
  EXPECT_EQ(events().back(), R"({"received":1,"total":0,"percent":-1})");
  EXPECT_EQ(contents(*path), "ABC");
  ASSERT_TRUE(talvo_update_begin(*slot_, "TalvoSetup.deb", std::nullopt));
  ASSERT_TRUE(slot_->settled());
  EXPECT_EQ(contents(*path), "");
  ASSERT_TRUE(talvo_update_begin(*slot_, "TalvoSetup.deb", std::nullopt));
  EXPECT_EQ(chunk("WFk="), 2u);
  ASSERT_TRUE(slot_->settled());
  EXPECT_EQ(contents(*path), "XY");
}

// Chunks are answered before they are written; the file still gets every
// byte in call order, and the events count up to the whole.
TEST_F(UpdateDownload, ChunksAreWrittenInCallOrder) {
  std::mt19937 random(3);
  std::string expected;
  ASSERT_TRUE(talvo_update_begin(*slot_, "order.deb", std::nullopt));
  std::uint64_t received = 0;
  for (int i = 0; i < 200; ++i) {
    std::string bytes(random() % 5000, '\0');
    for (char& byte : bytes) byte = static_cast<char>(random());
    expected += bytes;
    received += bytes.size();
    ASSERT_EQ(chunk(base64(bytes)), received);
  }
  ASSERT_TRUE(slot_->settled());
  EXPECT_EQ(contents(folder() / "order.deb"), expected);
  const auto progress = events();
  ASSERT_EQ(progress.size(), 200u);
  EXPECT_EQ(progress.back(), progress_json({received, 0, -1}));
}

// A write that fails after its chunk was answered fails the next chunk and
// the install with the system's text, until the next begin; nothing after
// it reaches the file.
TEST_F(UpdateDownload, AFailedWriteFailsWhatComesNext) {
  ASSERT_TRUE(talvo_update_begin(*slot_, "big.AppImage", std::nullopt));
  const std::string kib(1024, 'x');
  ASSERT_TRUE(chunk(base64(kib)));
  ASSERT_TRUE(slot_->settled());

  // Files of this process may not grow past 1.5 KiB for a moment.
  struct rlimit before {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  const auto old_handler = signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = before;
  small.rlim_cur = 1536;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const auto too_big = chunk(base64(kib));  // answered: the write fails later
  const auto settled = slot_->settled();
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &before), 0);
  signal(SIGXFSZ, old_handler);

  EXPECT_EQ(too_big, 2048u);
  EXPECT_EQ(settled.error(), "File too large (os error 27)");
  EXPECT_EQ(chunk(base64("more")).error(), "File too large (os error 27)");
  EXPECT_EQ(talvo_update_install(no_app_, *slot_).error(), "File too large (os error 27)");
  EXPECT_EQ(contents(folder() / "big.AppImage").size(), 1536u);
  EXPECT_EQ(events().size(), 1u);

  ASSERT_TRUE(talvo_update_begin(*slot_, "big.AppImage", std::nullopt));
  EXPECT_EQ(chunk(base64("ok")), 2u);
  ASSERT_TRUE(slot_->settled());
  EXPECT_EQ(contents(folder() / "big.AppImage"), "ok");
}

// While the writer cannot write, only a bounded number of chunks is taken;
// the next call is answered once the writer makes room.
TEST_F(UpdateDownload, AFullQueueAnswersLater) {
  ASSERT_TRUE(talvo_update_begin(*slot_, "slow.deb", std::nullopt));
  ASSERT_TRUE(slot_->settled());  // the file is emptied
  // A pipe in the file's place holds the writer until someone reads.
  const auto file = folder() / "slow.deb";
  ASSERT_EQ(unlink(file.c_str()), 0);
  ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);

  const std::string piece = base64(std::string(1000, 'p'));
  std::atomic<int> answered = 0;
  std::thread page([&] {
    for (int i = 0; i < 40; ++i) {
      if (chunk(piece)) ++answered;
    }
  });
  // Until the answers stop coming: the queue is full.
  int while_stalled = 0;
  for (int wait = 0; wait < 25; ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    if (answered > 0 && answered == while_stalled) break;
    while_stalled = answered;
  }
  EXPECT_GT(while_stalled, 0);
  EXPECT_LT(while_stalled, 40);

  const int reader = open(file.c_str(), O_RDONLY);
  ASSERT_GE(reader, 0);
  std::thread drain([&] {
    char buffer[4096];
    while (read(reader, buffer, sizeof buffer) > 0) {
    }
  });
  page.join();
  ASSERT_TRUE(slot_->settled());
  close(reader);
  drain.join();
  EXPECT_EQ(answered, 40);
}

TEST_F(UpdateDownload, RefusesNames) {
  EXPECT_EQ(talvo_update_begin(*slot_, "...", std::nullopt).error(), "bad installer name");
  EXPECT_EQ(talvo_update_begin(*slot_, "pkg.tar.gz", std::nullopt).error(),
            "unsupported installer kind");
  EXPECT_FALSE(std::filesystem::exists(folder()));
}

// A "talvo-update" that is not private to this user is left as it is; the
// download goes to "talvo-update-<uid>" instead.
TEST_F(UpdateDownload, AForeignFolderIsLeftAlone) {
  struct Case {
    std::string name;
    std::function<void()> make;
    bool needs_root;
  };
  const auto elsewhere = tmpdir_ / "elsewhere";
  const Case cases[] = {
      {"open to all",
       [&] {
         ASSERT_EQ(mkdir(folder().c_str(), 0700), 0);
         ASSERT_EQ(chmod(folder().c_str(), 0777), 0);
       },
       false},
      {"readable by the group",
       [&] {
         ASSERT_EQ(mkdir(folder().c_str(), 0700), 0);
         ASSERT_EQ(chmod(folder().c_str(), 0750), 0);
       },
       false},
      {"a link",
       [&] {
         ASSERT_EQ(mkdir(elsewhere.c_str(), 0700), 0);
         ASSERT_EQ(symlink(elsewhere.c_str(), folder().c_str()), 0);
       },
       false},
      {"a file", [&] { std::ofstream(folder()) << "x"; }, false},
      {"another user's",
       [&] {
         ASSERT_EQ(mkdir(folder().c_str(), 0700), 0);
         ASSERT_EQ(chown(folder().c_str(), 65534, 65534), 0);
       },
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needs_root && geteuid() != 0) continue;
    std::filesystem::remove_all(folder());
    std::filesystem::remove_all(uid_folder());
    std::filesystem::remove_all(elsewhere);
    c.make();
    struct stat before {};
    ASSERT_EQ(lstat(folder().c_str(), &before), 0);

    const auto path = talvo_update_begin(*slot_, "a.deb", std::nullopt);
    ASSERT_TRUE(path) << path.error();
    EXPECT_EQ(*path, (uid_folder() / "a.deb").string());
    ASSERT_TRUE(chunk("QUJD"));
    ASSERT_TRUE(slot_->settled());
    EXPECT_EQ(contents(uid_folder() / "a.deb"), "ABC");
    struct stat after {};
    ASSERT_EQ(lstat(folder().c_str(), &after), 0);
    EXPECT_EQ(after.st_mode, before.st_mode);  // never repaired
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_FALSE(std::filesystem::exists(folder() / "a.deb"));
    EXPECT_FALSE(std::filesystem::exists(elsewhere / "a.deb"));
  }
}

TEST_F(UpdateDownload, BothFoldersTakenIsAClearError) {
  ASSERT_EQ(mkdir(folder().c_str(), 0777), 0);
  ASSERT_EQ(chmod(folder().c_str(), 0777), 0);
  ASSERT_EQ(mkdir(uid_folder().c_str(), 0777), 0);
  ASSERT_EQ(chmod(uid_folder().c_str(), 0777), 0);
  EXPECT_EQ(talvo_update_begin(*slot_, "a.deb", std::nullopt).error(),
            "update folder " + uid_folder().string() + " is not a private folder of this user");
  EXPECT_FALSE(std::filesystem::exists(folder() / "a.deb"));
  EXPECT_FALSE(std::filesystem::exists(uid_folder() / "a.deb"));
}

// The folder is opened once: swapping another folder in at its path after
// the begin redirects neither the writes nor the installer.
TEST_F(UpdateDownload, AFolderSwappedInAfterTheBeginIsNotUsed) {
  ASSERT_TRUE(talvo_update_begin(*slot_, "swap.deb", std::nullopt));
  const auto moved = tmpdir_ / "moved";
  ASSERT_EQ(rename(folder().c_str(), moved.c_str()), 0);
  ASSERT_EQ(mkdir(folder().c_str(), 0700), 0);
  std::ofstream(folder() / "swap.deb") << "theirs";

  ASSERT_EQ(chunk("QUJD"), 3u);
  ASSERT_TRUE(slot_->settled());
  EXPECT_EQ(contents(moved / "swap.deb"), "ABC");
  EXPECT_EQ(contents(folder() / "swap.deb"), "theirs");
  // xdg-open would get the path, which now leads to the other file.
  const auto install = talvo_update_install(no_app_, *slot_);
  ASSERT_FALSE(install);
  EXPECT_EQ(install.error(), "Failed to start installer: update folder " + folder().string() +
                                 " is not a private folder of this user");
}

TEST_F(UpdateDownload, BeginReportsSystemErrors) {
  // TMPDIR under a regular file: the folder cannot be created.
  const auto file = tmpdir_ / "plain";
  std::ofstream(file) << "x";
  setenv("TMPDIR", (file / "sub").c_str(), 1);
  EXPECT_EQ(talvo_update_begin(*slot_, "a.deb", std::nullopt).error(),
            "Not a directory (os error 20)");
}

}  // namespace
}  // namespace talvo
