/*
 * Checks the finished AppContext against literal values and against the icon files in the
 * checkout. One context is built for the suite and read by the fixture's tests; icon comparisons
 * go through read_file, then decode with gdk-pixbuf, then rgba_of where pixels are compared. The
 * ICO file is taken apart by hand from its bytes. The last test asks for the permission state,
 * which the other tests leave alone.
 */
#include "talvo_config/app_context.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>

#include <gtest/gtest.h>
#include <talvo_text/gobject_ptr.h>

namespace talvo {
namespace {

constexpr std::string_view kIconDir = TALVO_CHECKOUT_DIR "panels/hvac/desktop-icons/";

// A file that cannot be opened gives an empty string and no error, so callers test for that or
// fail when decoding.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

using Pixbuf = talvo::text::GObjectPtr<GdkPixbuf>;

// Decodes PNG bytes, or gives null. The loader is made for "png" only, so data in another format
// fails even where gdk-pixbuf could read it.
Pixbuf decode(std::string_view bytes) {
  g_autoptr(GdkPixbufLoader) loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
  if (loader == nullptr) return nullptr;
  const auto* data = reinterpret_cast<const guchar*>(bytes.data());
  if (!gdk_pixbuf_loader_write(loader, data, bytes.size(), nullptr) ||
      !gdk_pixbuf_loader_close(loader, nullptr)) {
    return nullptr;
  }
  // The loader owns this pixbuf and is released on return, so the result needs a reference of its
  // own.
  GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
  return pixbuf ? talvo::text::retain(pixbuf) : nullptr;
}

// The pixels as straight RGBA rows without padding.
std::string rgba_of(GdkPixbuf* pixbuf) {
  const int width = gdk_pixbuf_get_width(pixbuf);
  // Rows may be padded: the stride can be larger than width * 4, so rows are copied one at a time.
  // Four channels are taken for granted here; the caller asserts them first.
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  const auto* pixels = reinterpret_cast<const char*>(gdk_pixbuf_read_pixels(pixbuf));
  std::string rgba;
  for (int y = 0; y < gdk_pixbuf_get_height(pixbuf); ++y)
    rgba.append(pixels + y * stride, width * 4);
  return rgba;
}

class AppContextTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Shared by the fixture's tests, which only read it; IconPixelsAreReferencedNotCopied builds a
    // second context to compare with.
    context_ = new vessel::AppContext(build_app_context(embedded_asset_table()));
  }
  static void TearDownTestSuite() { delete context_; }
  static vessel::AppContext* context_;
};
vessel::AppContext* AppContextTest::context_ = nullptr;

TEST_F(AppContextTest, ConfigurationCarriesTheShellsIdentity) {
  const vessel::AppConfig& config = context_->config;
  EXPECT_EQ(config.product_name, "Talvo-hvac");
  EXPECT_EQ(config.version, "1.0.0");
  EXPECT_EQ(config.identifier, "io.talvo.desktop.hvac");
  EXPECT_EQ(config.frontend_dist, "../dist-stub");
  EXPECT_FALSE(config.content_security_policy.has_value());
  EXPECT_FALSE(config.freeze_prototype);
  EXPECT_TRUE(config.with_global_vessel);
  EXPECT_FALSE(config.gtk_application_id);
}

TEST_F(AppContextTest, PackagingSettingsAreCarried) {
  const vessel::Packaging& packaging = context_->config.packaging;
  EXPECT_EQ(packaging.macos_minimum_system_version, "10.13");
  EXPECT_EQ(packaging.ios_minimum_system_version, "14.0");
  EXPECT_EQ(packaging.rpm_release, "1");
  EXPECT_EQ(packaging.dmg_window.width, 660u);
  EXPECT_EQ(packaging.dmg_window.height, 400u);
  EXPECT_EQ(packaging.dmg_app_icon.x, 180u);
  EXPECT_EQ(packaging.dmg_app_icon.y, 170u);
  EXPECT_EQ(packaging.dmg_applications_link.x, 480u);
  EXPECT_EQ(packaging.dmg_applications_link.y, 170u);
}

TEST_F(AppContextTest, BundleIconsAreTheCheckoutsIconFilesInOrder) {
  const char* names[] = {"32x32.png", "128x128.png", "128x128@2x.png", "icon.png", "icon.ico"};
  ASSERT_EQ(context_->config.bundle_icons.size(), std::size(names));
  for (std::size_t i = 0; i < std::size(names); ++i) {
    const std::string& path = context_->config.bundle_icons[i];
    EXPECT_EQ(path, std::string(kIconDir) + names[i]);
    // An absolute path is found from whatever directory the tests run in.
    EXPECT_TRUE(path.starts_with("/")) << path;
    EXPECT_FALSE(read_file(path).empty()) << path;
  }
}

TEST_F(AppContextTest, PackageDescription) {
  const vessel::PackageMeta& package = context_->package;
  EXPECT_EQ(package.name, "Talvo-hvac");
  EXPECT_EQ(package.version.major, 1u);
  EXPECT_EQ(package.version.minor, 0u);
  EXPECT_EQ(package.version.patch, 0u);
  EXPECT_EQ(package.version.pre, "");
  EXPECT_EQ(package.version.build, "");
  EXPECT_EQ(package.authors, "Talvo");
  EXPECT_EQ(package.description, "Talvo desktop standalone \xe2\x80\x94 hvac");
  // The dash is one character of three bytes: 25 + 3 + 5 = 33 bytes, and two fewer characters, 31.
  EXPECT_EQ(package.description.size(), 33u);
  EXPECT_EQ(g_utf8_strlen(package.description.data(), package.description.size()), 31);
  EXPECT_EQ(package.code_name, "talvo_hvac");
}

TEST_F(AppContextTest, DefaultIconIsTheDecoded32PixelIcon) {
  const vessel::Icon& icon = context_->default_icon;
  EXPECT_EQ(icon.width, 32u);
  EXPECT_EQ(icon.height, 32u);
  // 32 * 32 * 4. Asserting the size of both sides keeps memcmp within both buffers.
  ASSERT_EQ(icon.rgba.size(), 4096u);
  Pixbuf png = decode(read_file(std::string(kIconDir) + "32x32.png"));
  ASSERT_TRUE(png);
  ASSERT_TRUE(gdk_pixbuf_get_has_alpha(png.get()));
  ASSERT_EQ(gdk_pixbuf_get_n_channels(png.get()), 4);
  const std::string expected = rgba_of(png.get());
  ASSERT_EQ(expected.size(), 4096u);
  EXPECT_EQ(std::memcmp(icon.rgba.data(), expected.data(), expected.size()), 0);
  // Some pixels are see-through, some are opaque.
  bool clear = false, opaque = false;
  // The fourth byte of each pixel is its alpha. An icon with the same alpha throughout would fail.
  for (std::size_t i = 3; i < icon.rgba.size(); i += 4) {
    clear = clear || icon.rgba[i] == 0;
    opaque = opaque || icon.rgba[i] == 255;
  }
  EXPECT_TRUE(clear && opaque);
}

TEST_F(AppContextTest, IconPixelsAreReferencedNotCopied) {
  const vessel::AppContext other = build_app_context(embedded_asset_table());
  // Equal pointers mean that both contexts view the same embedded bytes.
  EXPECT_EQ(other.default_icon.rgba.data(), context_->default_icon.rgba.data());
}

TEST(BundleIcons, PngFilesHaveTheirSizes) {
  // The "@2x" file is twice the size in its name, 256 pixels.
  const struct {
    const char* name;
    int size;
  } cases[] = {{"32x32.png", 32}, {"128x128.png", 128}, {"128x128@2x.png", 256}, {"icon.png", 512}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Pixbuf png = decode(read_file(std::string(kIconDir) + c.name));
    ASSERT_TRUE(png);
    EXPECT_EQ(gdk_pixbuf_get_width(png.get()), c.size);
    EXPECT_EQ(gdk_pixbuf_get_height(png.get()), c.size);
    EXPECT_TRUE(gdk_pixbuf_get_has_alpha(png.get()));
  }
}

TEST(BundleIcons, IcoHoldsPngEntriesOfTheSizesItStates) {
  const std::string ico = read_file(std::string(kIconDir) + "icon.ico");
  ASSERT_GE(ico.size(), 6u);
  const auto u8 = [&](std::size_t at) { return static_cast<std::uint8_t>(ico.at(at)); };
  // The low byte comes first: bytes 1 and 0 read as 1.
  const auto u16 = [&](std::size_t at) { return u8(at) | u8(at + 1) << 8; };
  const auto u32 = [&](std::size_t at) {
    // Widened to unsigned before the shift, because an int could not hold a high half of 0x8000 or
    // more.
    return std::uint32_t(u16(at)) | std::uint32_t(u16(at + 2)) << 16;
  };
  EXPECT_EQ(u16(0), 0);
  EXPECT_EQ(u16(2), 1);  // an icon, not a cursor
  const int count = u16(4);
  ASSERT_GE(count, 1);
  bool has_32 = false;
  for (int i = 0; i < count; ++i) {
    // Entries of 16 bytes follow the 6-byte header: the first is at 6, the second at 22.
    const std::size_t entry = 6 + 16 * i;
    // One byte cannot hold 256, so the format writes that size as 0.
    const int size = u8(entry) == 0 ? 256 : u8(entry);
    SCOPED_TRACE(size);
    EXPECT_EQ(u8(entry + 1), u8(entry));
    EXPECT_EQ(u16(entry + 6), 32);  // bits per pixel
    const std::string png = ico.substr(u32(entry + 12), u32(entry + 8));
    // substr stops at the end of the file without complaint, so an entry that runs past it shows
    // up as a difference in size.
    ASSERT_EQ(png.size(), u32(entry + 8));
    Pixbuf image = decode(png);
    ASSERT_TRUE(image);
    EXPECT_EQ(gdk_pixbuf_get_width(image.get()), size);
    EXPECT_EQ(gdk_pixbuf_get_height(image.get()), size);
    has_32 = has_32 || size == 32;
  }
  EXPECT_TRUE(has_32);
}

TEST_F(AppContextTest, LocalPagesAndGlobalScript) {
  ASSERT_TRUE(context_->assets);
  const std::optional<std::string> page = context_->assets->get("/index.html");
  ASSERT_TRUE(page.has_value());
  EXPECT_TRUE(page->starts_with("<!doctype html>\n"));
  ASSERT_EQ(context_->global_scripts.size(), 1u);
  EXPECT_EQ(context_->global_scripts[0], vessel::global_api_script());
  EXPECT_NE(context_->global_scripts[0].find("__VESSEL__"), std::string_view::npos);
}

TEST_F(AppContextTest, PermissionStateHasTheAppManifestAndNoDenials) {
  const vessel::PermissionState& permissions = context_->permissions.get();
  EXPECT_TRUE(permissions.has_app_manifest);
  // The application, "core" and the nine plugins.
  EXPECT_EQ(permissions.manifests.size(), 11u);
  // 20 application commands and 92 from the plugins: 8 path, 4 event, 28 window, 4 webview, 8 app,
  // 5 image, 1 resources, 22 menu and 12 tray.
  EXPECT_EQ(permissions.grants.size(), 112u);
  EXPECT_TRUE(permissions.denials.empty());
  EXPECT_TRUE(permissions.command_scopes.empty());
  EXPECT_TRUE(permissions.global_scopes.empty());
}

}  // namespace
}  // namespace talvo
