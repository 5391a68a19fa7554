// The "image" plugin: images as resources, made from pixels or read by
// gdk-pixbuf from bytes or a file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <span>

#include <talvo_text/fd.h>

#include "resources.h"

#include <talvo_text/expected.h>

using talvo::text::pass_error;

namespace vessel {
namespace {

// The pixbuf's pixels as straight RGBA rows without padding.
Image image_of(GdkPixbuf* pixbuf) {
  GObjectPtr<GdkPixbuf> with_alpha;
  if (!gdk_pixbuf_get_has_alpha(pixbuf)) {
    with_alpha = adopt(gdk_pixbuf_add_alpha(pixbuf, FALSE, 0, 0, 0));
    pixbuf = with_alpha.get();
  }
  Image image;
  image.width = static_cast<std::uint32_t>(gdk_pixbuf_get_width(pixbuf));
  image.height = static_cast<std::uint32_t>(gdk_pixbuf_get_height(pixbuf));
  const auto stride = static_cast<std::size_t>(gdk_pixbuf_get_rowstride(pixbuf));
  const guint8* pixels = gdk_pixbuf_read_pixels(pixbuf);
  const std::size_t row = std::size_t{image.width} * 4;
  image.rgba.reserve(row * image.height);
  for (std::uint32_t y = 0; y < image.height; ++y) {
    const guint8* start = pixels + y * stride;
    image.rgba.insert(image.rgba.end(), start, start + row);
  }
  return image;
}

std::string read_failure(GError* error) {
  return "the image could not be read: " + std::string(error ? error->message : "unknown format");
}

// The most pixels a decoded image may have: 4096 x 4096, 64 MiB as RGBA. A
// file of a few bytes (an SVG, a PNG of one colour) can name any size, and
// the decoder would take that much memory before a pixel is read.
constexpr std::int64_t kMaxImagePixels = std::int64_t{4096} * 4096;

// Before the decoder takes memory for the pixels: a size past the limit
// asks for an image of nothing, at which the loaders give up or hand back a
// token image; the image is refused either way.
void check_prepared_size(GdkPixbufLoader* loader, int width, int height, gpointer too_large) {
  if (std::int64_t{width} * height <= kMaxImagePixels) return;
  *static_cast<bool*>(too_large) = true;
  gdk_pixbuf_loader_set_size(loader, 0, 0);
}

std::expected<Image, std::string> decode(std::span<const std::uint8_t> bytes) {
  auto loader = adopt(gdk_pixbuf_loader_new());
  bool too_large = false;
  g_signal_connect(loader.get(), "size-prepared", G_CALLBACK(check_prepared_size), &too_large);
  g_autoptr(GError) error = nullptr;
  const bool read = gdk_pixbuf_loader_write(loader.get(), bytes.data(), bytes.size(), &error) &&
                    gdk_pixbuf_loader_close(loader.get(), &error);
  if (too_large) {
    return std::unexpected("the image could not be read: more than " +
                           std::to_string(kMaxImagePixels) + " pixels");
  }
  if (!read) return std::unexpected(read_failure(error));
  GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());
  if (!pixbuf) return std::unexpected(read_failure(nullptr));
  return image_of(pixbuf);
}

// A file larger than any image a page needs is refused unread.
constexpr off_t kMaxImageFile = off_t{64} << 20;

// The path is the page's: only a regular file of bounded size is read (never
// a FIFO or device that would block or never end), and every failure gives
// the same text, so the answer tells nothing about the file system.
std::expected<Image, std::string> read_file(const std::string& path) {
  const std::string failure = "the image could not be read: not a readable image file";
  const talvo::text::UniqueFd fd(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0) return std::unexpected(failure);
  struct stat info {};
  if (fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > kMaxImageFile) {
    return std::unexpected(failure);
  }
  const auto size = static_cast<std::size_t>(info.st_size);
  const auto bytes = talvo::text::read_up_to(fd.get(), size);
  // A file that shrank while it was read is not taken in part.
  if (!bytes || bytes->size() != size) return std::unexpected(failure);
  auto image = decode({reinterpret_cast<const std::uint8_t*>(bytes->data()), size});
  if (!image) return std::unexpected(failure);
  return image;
}

std::expected<Image, std::string> from_pixels(const Invoke& call) {
  auto rgba = arg<std::vector<std::uint8_t>>(call, "rgba");
  if (!rgba) return pass_error(rgba);
  auto width = arg<std::uint64_t>(call, "width");
  if (!width) return pass_error(width);
  auto height = arg<std::uint64_t>(call, "height");
  if (!height) return pass_error(height);
  const std::size_t pixels = rgba->size() / 4;
  const bool fits = rgba->size() % 4 == 0 && *width > 0 && *width <= UINT32_MAX &&
                    *height <= UINT32_MAX && pixels % *width == 0 && pixels / *width == *height &&
                    *height > 0;
  if (!fits) {
    return std::unexpected("rgba holds " + std::to_string(rgba->size()) + " bytes, not width (" +
                           std::to_string(*width) + ") x height (" + std::to_string(*height) +
                           ") x 4");
  }
  return Image{static_cast<std::uint32_t>(*width), static_cast<std::uint32_t>(*height),
               std::move(*rgba)};
}

// The new image's resource id.
Command making(std::shared_ptr<ResourceTable> resources,
               std::expected<Image, std::string> (*make)(const Invoke&)) {
  return [resources = std::move(resources), make](Invoke& call) -> Answer {
    auto image = make(call);
    if (!image) return pass_error(image);
    return resources->add(std::make_shared<const Image>(std::move(*image)));
  };
}

// A read of the image under "rid".
Command reading(std::shared_ptr<ResourceTable> resources, Json (*read)(const Image&)) {
  return [resources = std::move(resources), read](Invoke& call) -> Answer {
    auto rid = arg<std::uint64_t>(call, "rid");
    if (!rid) return pass_error(rid);
    auto image = resources->get<const Image>(*rid, "an image");
    if (!image) return pass_error(image);
    return read(**image);
  };
}

}  // namespace

void register_image_plugin(AppState& state, std::shared_ptr<ResourceTable> resources) {
  register_plugin(
      state, "image",
      {
          {"new", making(resources, from_pixels)},
          {"from_bytes", making(resources,
                                [](const Invoke& call) -> std::expected<Image, std::string> {
                                  auto bytes = arg<std::vector<std::uint8_t>>(call, "bytes");
                                  if (!bytes) return pass_error(bytes);
                                  return decode(*bytes);
                                })},
          {"from_path", making(resources,
                               [](const Invoke& call) -> std::expected<Image, std::string> {
                                 auto path = arg<std::string>(call, "path");
                                 if (!path) return pass_error(path);
                                 return read_file(*path);
                               })},
          {"rgba", reading(resources, [](const Image& image) -> Json { return image.rgba; })},
          {"size",
           reading(resources,
                   [](const Image& image) { return size_json(image.width, image.height); })},
      });
}

}  // namespace vessel
