// The basic URL parser (without state override or encoding override: output
// is always UTF-8). One function holds the whole state machine, each state's
// branches in the standard's order; beside it, and apart from it, a one-pass
// reading of the common absolute URL that gives the same URL as the state
// machine for the inputs it takes.
#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>

#include <talvo_text/text.h>

#include "host.h"
#include "record.h"
#include "text.h"

namespace vessel::url {
namespace {

enum class State : std::uint8_t {
  SchemeStart,
  NoScheme,
  SpecialRelativeOrAuthority,
  PathOrAuthority,
  Relative,
  RelativeSlash,
  SpecialAuthoritySlashes,
  SpecialAuthorityIgnoreSlashes,
  Authority,
  Host,
  Port,
  File,
  FileSlash,
  FileHost,
  PathStart,
  Path,
  OpaquePath,
  Query,
  Fragment,
};

constexpr int kEof = -1;

// Buffers kept per thread between parses, so that they keep their capacity.
struct Scratch {
  UrlRecord url;
  std::string buffer;
  std::string input;

  // Whether the last parse had an input long enough that its buffers may have
  // grown past what is kept (each grows at most some dozen times the input).
  bool after_long_input = false;

  // Lets go of the memory that one huge input made them take.
  void release_large_buffers() {
    constexpr std::size_t kKept = 64 * 1024;
    for (std::string* text : {&url.href, &buffer, &input}) {
      if (text->capacity() > kKept) std::string().swap(*text);
    }
  }
};

struct InputScan {
  bool maybe_tab_or_newline;  // may also be set by another C0 control below U+000E
  bool non_ascii;
};

// Looks for ASCII tab or newline and for non-ASCII bytes, a block at a time:
// a whole URL is scanned before parsing, so this is on every parse.
InputScan scan_input(std::string_view input) {
  Block seen{};
  Block below_0e{};
  auto scan = [&](const Block& block) {
    seen |= block;
    below_0e |= block < 0x0E;
  };
  if (input.size() < kBlockSize) {
    // Most inputs this short are read in two overlapping halves, so that no
    // byte outside them is read (and no call copies them); the rest of the
    // block is spaces, which are neither.
    const std::size_t size = input.size();
    std::uint64_t halves[2];
    std::memset(halves, ' ', kBlockSize);
    if (size >= 8) {
      std::memcpy(&halves[0], input.data(), 8);
      std::memcpy(&halves[1], input.data() + size - 8, 8);
    } else if (size >= 4) {
      std::memcpy(&halves[0], input.data(), 4);
      std::memcpy(&halves[1], input.data() + size - 4, 4);
    } else {
      std::memcpy(&halves[0], input.data(), size);
    }
    Block block;
    std::memcpy(&block, halves, kBlockSize);
    scan(block);
  } else {
    for (std::size_t i = 0; i + kBlockSize <= input.size(); i += kBlockSize) {
      scan(load_block(input.data() + i));
    }
    // The last block's worth of bytes, some of them again.
    scan(load_block(input.data() + input.size() - kBlockSize));
  }
  return {!is_zero(below_0e), has_non_ascii(seen)};
}

// The bytes from the first non-ASCII byte of `input` to its last: with ASCII
// on either side, they are UTF-8 exactly when the input is. Found a block at
// a time from each end, since a long ASCII query often follows a host or
// path with a few non-ASCII bytes.
std::string_view non_ascii_span(std::string_view input) {
  auto ascii = [](char c) { return static_cast<unsigned char>(c) < 0x80; };
  std::size_t first = 0;
  while (first + kBlockSize <= input.size() && !has_non_ascii(load_block(input.data() + first))) {
    first += kBlockSize;
  }
  while (first < input.size() && ascii(input[first])) ++first;
  std::size_t end = input.size();
  while (end >= first + kBlockSize && !has_non_ascii(load_block(input.data() + end - kBlockSize))) {
    end -= kBlockSize;
  }
  while (end > first && ascii(input[end - 1])) --end;
  return input.substr(first, end - first);
}

// Steps 1-3 of the parser: remove leading and trailing C0 control or space,
// then every ASCII tab or newline. The bytes are also decoded as UTF-8, each
// invalid sequence becoming U+FFFD. The result is `input` itself when nothing
// needs to change, otherwise a copy in `storage`.
std::string_view prepare_input(std::string_view input, std::string& storage) {
  while (!input.empty() && is_c0_control_or_space(input.front())) input.remove_prefix(1);
  while (!input.empty() && is_c0_control_or_space(input.back())) input.remove_suffix(1);
  const InputScan scan = scan_input(input);
  const bool utf8 = !scan.non_ascii || talvo::text::is_utf8(non_ascii_span(input));
  if (!scan.maybe_tab_or_newline && utf8) return input;
  auto tab_or_newline = [](char c) { return is_tab_or_newline(static_cast<unsigned char>(c)); };
  if (utf8) {
    // Copied into the kept buffer, without decoding.
    storage.clear();
    std::ranges::remove_copy_if(input, std::back_inserter(storage), tab_or_newline);
  } else {
    storage = talvo::text::utf8_lossy(input);
    std::erase_if(storage, tab_or_newline);
  }
  return storage;
}

bool is_single_dot_segment(std::string_view s) {
  return s == "." || (s.size() == 3 && s[0] == '%' && s[1] == '2' && (s[2] | 0x20) == 'e');
}

// Whether `s` can be a single-dot or double-dot segment ("." to "%2e%2e").
bool may_be_dot_segment(std::string_view s) {
  return !s.empty() && s.size() <= 6 && (s[0] == '.' || s[0] == '%');
}

bool is_double_dot_segment(std::string_view s) {
  auto dot_at = [s](std::size_t& i) {
    if (i < s.size() && s[i] == '.') {
      ++i;
      return true;
    }
    if (i + 2 < s.size() && s[i] == '%' && s[i + 1] == '2' && (s[i + 2] | 0x20) == 'e') {
      i += 3;
      return true;
    }
    return false;
  };
  std::size_t i = 0;
  return dot_at(i) && dot_at(i) && i == s.size();
}

// For each byte, whether it ends a plain run: the bytes that a state copies
// as they are, without encoding or a change of state.
using StopTable = std::array<bool, 256>;

constexpr StopTable make_stop_table(EncodeSet set, std::string_view more) {
  StopTable table{};
  for (int c = 0; c < 256; ++c) table[c] = in_encode_set(static_cast<unsigned char>(c), set);
  for (const char c : more) table[static_cast<unsigned char>(c)] = true;
  return table;
}

// '?' and '#' are in the query, path and userinfo sets, so those runs stop there.
constexpr StopTable kPathStops = make_stop_table(EncodeSet::Path, "/\\");
constexpr StopTable kOpaquePathStops = make_stop_table(EncodeSet::C0Control, "?# ");
constexpr StopTable kQueryStops = make_stop_table(EncodeSet::Query, "");
constexpr StopTable kSpecialQueryStops = make_stop_table(EncodeSet::SpecialQuery, "");
constexpr StopTable kFragmentStops = make_stop_table(EncodeSet::Fragment, "");

constexpr bool is_scheme_byte(int c) {
  return is_ascii_alphanumeric(c) || c == '+' || c == '-' || c == '.';
}

constexpr StopTable make_scheme_stop_table() {
  StopTable table{};
  for (int c = 0; c < 256; ++c) table[c] = !is_scheme_byte(c);
  return table;
}

constexpr StopTable make_byte_table(std::string_view bytes) {
  StopTable table{};
  for (const char c : bytes) table[static_cast<unsigned char>(c)] = true;
  return table;
}

constexpr StopTable kSchemeStops = make_scheme_stop_table();
// What ends an authority, and '@'.
constexpr StopTable kAuthorityStops = make_byte_table("@/?#");
constexpr StopTable kSpecialAuthorityStops = make_byte_table("@/?#\\");
// What may end a host or change whether it is inside brackets; inside them
// a ':' ends nothing.
constexpr StopTable kHostStops = make_byte_table(":/?#\\[]");
constexpr StopTable kBracketedHostStops = make_byte_table("/?#\\[]");

// The same stops tested on sixteen bytes at once: 0xFF for each byte of the
// block that ends the run.
using BlockStops = Block (*)(const Block& block);

// Stops at every byte up to U+0020, from U+007F, and at `more`.
template <unsigned char... more>
constexpr Block controls_and(const Block& block) {
  using SignedBlock = signed char __attribute__((vector_size(16)));
  // As signed bytes, those from U+0080 are below U+0021 too.
  return Block((((SignedBlock(block) < 0x21) | (block == 0x7F)) | ... | (block == more)));
}

// Stops at `first` and `more` only.
template <unsigned char first, unsigned char... more>
constexpr Block only_at(const Block& block) {
  return Block(((block == first) | ... | (block == more)));
}

constexpr Block not_scheme_bytes(const Block& block) {
  const Block lower = block | 0x20;
  const auto scheme_byte = ((lower >= 'a') & (lower <= 'z')) | ((block >= '0') & (block <= '9')) |
                           (block == '+') | (block == '-') | (block == '.');
  return Block(~scheme_byte);
}

// A plain run's stops, for one byte and for a block.
struct PlainRun {
  const StopTable& table;
  BlockStops block_stops;
};

constexpr PlainRun kPathRun{kPathStops,
                            controls_and<'"', '#', '<', '>', '?', '^', '`', '{', '}', '/', '\\'>};
constexpr PlainRun kOpaquePathRun{kOpaquePathStops, controls_and<'?', '#'>};
constexpr PlainRun kQueryRun{kQueryStops, controls_and<'"', '#', '<', '>'>};
constexpr PlainRun kSpecialQueryRun{kSpecialQueryStops, controls_and<'"', '#', '\'', '<', '>'>};
constexpr PlainRun kFragmentRun{kFragmentStops, controls_and<'"', '<', '>', '`'>};
constexpr PlainRun kSchemeRun{kSchemeStops, not_scheme_bytes};
constexpr PlainRun kAuthorityRun{kAuthorityStops, only_at<'@', '/', '?', '#'>};
constexpr PlainRun kSpecialAuthorityRun{kSpecialAuthorityStops, only_at<'@', '/', '?', '#', '\\'>};
constexpr PlainRun kHostRun{kHostStops, only_at<':', '/', '?', '#', '\\', '[', ']'>};
constexpr PlainRun kBracketedHostRun{kBracketedHostStops, only_at<'/', '?', '#', '\\', '[', ']'>};

// Whether the block test stops at just the bytes that the table stops at.
// (Checked by GCC: clang cannot yet read a vector's bytes in a constant
// expression.)
#if !defined(__clang__)
constexpr bool agree(const PlainRun& run) {
  for (int c = 0; c < 256; ++c) {
    const auto b = static_cast<unsigned char>(c);
    Block block = {b, b, b, b, b, b, b, b, b, b, b, b, b, b, b, b};
    if ((run.block_stops(block)[0] != 0) != run.table[c]) return false;
  }
  return true;
}

static_assert(agree(kPathRun) && agree(kOpaquePathRun) && agree(kQueryRun) &&
              agree(kSpecialQueryRun) && agree(kFragmentRun) && agree(kSchemeRun) &&
              agree(kAuthorityRun) && agree(kSpecialAuthorityRun) && agree(kHostRun) &&
              agree(kBracketedHostRun));
#endif

// A PlainRun as a type, for the helpers that take one as an argument: each
// instance of them then has its stops as constants.
template <const PlainRun& kRun>
struct Stops {
  static constexpr const PlainRun& run = kRun;
};

// Length of the plain run from `from` on, a block at a time where the input
// is as long as one; inlined, so that each state's stops are constants.
[[gnu::always_inline]] inline std::size_t plain_run(std::string_view input, std::size_t from,
                                                    const PlainRun& run) {
  if (input.size() < kBlockSize) {
    std::size_t end = from;
    while (end < input.size() && !run.table[static_cast<unsigned char>(input[end])]) ++end;
    return end - from;
  }
  // Whole blocks are only tested for a stop, until one holds one; the rest
  // is read in the input's last block.
  std::size_t at = from;
  for (; at + kBlockSize <= input.size(); at += kBlockSize) {
    const Block stops = run.block_stops(load_block(input.data() + at));
    if (!is_zero(stops)) return at + first_nonzero_byte(stops) - from;
  }
  if (at == input.size()) return at - from;
  const BlockAt block = block_at(input, at);
  const std::size_t stop = first_nonzero_byte(run.block_stops(block.bytes) & block.wanted);
  return (stop < kBlockSize ? block.start + stop : input.size()) - from;
}

// Whether an '@' comes from `from` on before the authority ends.
bool authority_has_at_sign(std::string_view input, std::ptrdiff_t from, bool special) {
  const auto start = static_cast<std::size_t>(from);
  const std::size_t end =
      start + plain_run(input, start, special ? kSpecialAuthorityRun : kAuthorityRun);
  return end < input.size() && input[end] == '@';
}

// The special scheme (not "file") that `input` starts with, its letters in
// either case, followed by "//": its length (0 for none) and default port.
struct CommonScheme {
  std::size_t length;
  std::uint16_t default_port;
};

struct SchemeWord {
  std::uint64_t mask;       // the bytes of the prefix
  std::uint64_t case_bits;  // 0x20 in each letter's byte: set, it lowercases the letter
  std::uint64_t prefix;
  CommonScheme scheme;
};

consteval SchemeWord scheme_word(std::string_view prefix, std::uint16_t default_port) {
  const std::size_t letters = prefix.size() - 3;
  return {word_of(std::string_view("\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF", prefix.size())),
          word_of(std::string_view("\x20\x20\x20\x20\x20", letters)), word_of(prefix),
          CommonScheme{letters, default_port}};
}

// Most inputs are turned down here: the first eight bytes are read as one
// word and compared with each scheme's, rather than byte by byte.
CommonScheme common_scheme(std::string_view input) {
  static constexpr SchemeWord kSchemes[] = {scheme_word("https://", 443),
                                            scheme_word("http://", 80), scheme_word("wss://", 443),
                                            scheme_word("ws://", 80), scheme_word("ftp://", 21)};
  static constexpr char kNoScheme[8] = {};
  std::uint64_t word;
  std::memcpy(&word, input.size() >= 8 ? input.data() : kNoScheme, 8);
  if constexpr (std::endian::native == std::endian::big) word = std::byteswap(word);
  CommonScheme scheme{0, 0};
  for (const SchemeWord& candidate : kSchemes) {
    const bool match = ((word | candidate.case_bits) & candidate.mask) == candidate.prefix;
    scheme = match ? candidate.scheme : scheme;
  }
  return scheme;
}

// A domain of ASCII letters, digits, '-', '.' and '_' from `from` on (past
// the input's first byte, in an input longer than a block): where it ends,
// whether it holds an upper-case letter, and whether a label starts with a
// digit (which may make it an IPv4 address).
struct CommonHost {
  std::size_t end;
  bool upper_case;
  bool digit_label;
};

CommonHost scan_common_host(std::string_view input, std::size_t from) {
  using SignedBlock = signed char __attribute__((vector_size(16)));
  static constexpr SignedBlock kIndexes = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  Block upper_case{};
  Block digit_label{};
  for (std::size_t at = from;;) {
    const BlockAt block = block_at(input, at);
    const Block bytes = block.bytes;
    const Block before = load_block(input.data() + block.start - 1);
    const Block lower = bytes | 0x20;
    const auto letter = (lower >= 'a') & (lower <= 'z');
    const auto digit = (bytes >= '0') & (bytes <= '9');
    const auto plain = letter | digit | (bytes == '-') | (bytes == '.') | (bytes == '_');
    const std::size_t end = first_nonzero_byte(Block(~plain) & block.wanted);
    // Up to the end: upper-case letters are those without the 0x20 bit; a
    // label starts after the '/' before the host or after a '.'.
    const Block in_host = Block(kIndexes < static_cast<signed char>(end)) & block.wanted;
    upper_case |= Block(letter & ((bytes & 0x20) == 0)) & in_host;
    digit_label |= Block(digit & ((before == '.') | (before == '/'))) & in_host;
    at = block.start + kBlockSize;
    if (end < kBlockSize || at == input.size()) {
      return {block.start + end, !is_zero(upper_case), !is_zero(digit_label)};
    }
  }
}

// Whether the path, query and fragment from `from` on (in an input longer
// than a block, `from` past its first byte) hold none of the bytes that one of
// them would percent-encode, no backslash (a '/' to a special URL) and no '.'
// or '%' right after a '/' (what may start a dot segment). One pass without
// early exits: the inputs that are not common differ in where they stop being
// so. Each block is read twice, once a byte earlier, for the byte before each
// byte; the last block may reach back before `from`, into the scheme, host and
// port, which hold none of those bytes (a host may start with '.', and is
// then turned down as well).
bool has_common_tail(std::string_view input, std::size_t from) {
  Block unusual{};
  auto check = [&](std::size_t at) {
    const Block bytes = load_block(input.data() + at);
    const Block before = load_block(input.data() + at - 1);
    unusual |= controls_and<'"', '<', '>', '`', '\'', '^', '{', '}', '\\'>(bytes) |
               (Block(before == '/') & Block((bytes == '.') | (bytes == '%')));
  };
  std::size_t at = from;
  for (; at + kBlockSize <= input.size(); at += kBlockSize) check(at);
  if (at < input.size()) check(input.size() - kBlockSize);
  return is_zero(unusual);
}

}  // namespace

// Most URLs that are parsed are absolute http(s) URLs that the basic URL
// parser would copy almost as they are: a special scheme, "//", a
// domain of letters, digits, '-', '.' and '_' whose labels start with no digit
// (so that it ends in no number), maybe a port, and path segments, query and
// fragment that need no percent-encoding and hold no dot segment (nor a
// segment that starts as one could). Such an input is read here once, and its
// href written in one go; any other input is left to the state machine, which
// gives the same URL for these. The others cost as little as can be, since a
// branch at each point where inputs are turned down is mispredicted often:
// the scheme is tested a word at a time before any call, host and port are
// read before one decision, and the tail in one pass.
struct CommonAbsoluteUrl {
  // Whether `input` starts as such a URL does (and is long enough for the
  // scans, which read whole blocks; shorter inputs are few): its scheme's
  // length is not 0 then.
  static CommonScheme scheme(std::string_view input) {
    const CommonScheme scheme = common_scheme(input);
    return input.size() > kBlockSize ? scheme : CommonScheme{0, 0};
  }

  // The URL, or nullopt when `input`, which starts with `scheme`, is not of
  // that shape (which says nothing about whether it parses).
  static std::optional<Url> parse(std::string_view input, CommonScheme scheme) {
    static constexpr StopTable kEndsAuthority = make_byte_table("/?#");
    const std::size_t size = input.size();
    // Host: the domain, ASCII-lowercased by the host parser.
    const std::size_t host_start = scheme.length + 3;
    const CommonHost host = scan_common_host(input, host_start);
    const std::size_t host_end = host.end;
    // The byte after the host, '/' for the end.
    const auto after_host = static_cast<unsigned char>(host_end < size ? input[host_end] : '/');
    // Port: up to five digits without a leading zero; the default port is null.
    std::optional<std::uint16_t> port;
    std::size_t path_start = host_end;
    bool port_ok = true;
    if (after_host == ':') {
      std::uint32_t value = 0;
      std::size_t at = host_end + 1;
      for (; at < size && is_ascii_digit(input[at]) && at - host_end <= 5; ++at) {
        value = value * 10 + static_cast<std::uint32_t>(input[at] - '0');
      }
      port_ok = at != host_end + 1 && input[host_end + 1] != '0' && value <= 65535 &&
                (at == size || kEndsAuthority[static_cast<unsigned char>(input[at])]);
      path_start = at;
      if (value != scheme.default_port) port = static_cast<std::uint16_t>(value);
    }
    // Hosts and ports that are not common are turned down before the tail,
    // which is most of the input.
    const bool host_ok = (host_end != host_start) & !host.digit_label &
                         (kEndsAuthority[after_host] | (after_host == ':'));
    if (!(host_ok & port_ok)) return std::nullopt;
    // Path, query and fragment: with common bytes only, the marks are all.
    if (!has_common_tail(input, path_start)) return std::nullopt;
    const std::size_t fragment_start = input.find('#', path_start);
    std::size_t query_start = input.find('?', path_start);
    if (query_start > fragment_start) query_start = std::string_view::npos;

    // The href is the input with the scheme and host lowercased, a default
    // port left out and an empty path written as "/".
    const std::size_t kept_port = port ? path_start - host_end : 0;
    const std::size_t path_end = std::min({query_start, fragment_start, size});
    const bool empty_path = path_end == path_start;
    const std::size_t href_size = host_end + kept_port + (empty_path ? 1 : 0) + size - path_start;
    Url url;
    url.href_.resize_and_overwrite(href_size, [&](char* out, std::size_t) {
      std::memcpy(out, input.data(), host_end + kept_port);
      for (std::size_t at = 0; at < scheme.length; ++at)
        out[at] = static_cast<char>(out[at] | 0x20);
      if (host.upper_case) {
        for (std::size_t at = host_start; at < host_end; ++at) out[at] = ascii_lower(out[at]);
      }
      char* rest = out + host_end + kept_port;
      if (empty_path) *rest++ = '/';
      std::memcpy(rest, input.data() + path_start, size - path_start);
      return href_size;
    });
    // Offsets after the path move by what was left out or added before it.
    auto moved = [&](std::size_t offset) {
      return offset == std::string_view::npos ? Url::kNone : offset + href_size - size;
    };
    url.scheme_end_ = scheme.length;
    url.username_end_ = url.host_start_ = host_start;
    url.host_end_ = host_end;
    url.pathname_start_ = host_end + kept_port;
    url.query_start_ = moved(query_start);
    url.fragment_start_ = moved(fragment_start);
    url.port_ = port;
    url.host_kind_ = HostKind::Domain;
    url.special_ = true;
    return url;
  }
};

namespace {

// The basic URL parser's state machine, for any input
// (https://url.spec.whatwg.org/#concept-basic-url-parser).
std::optional<Url> run_state_machine(std::string_view raw_input, const Url* base) {
  thread_local Scratch scratch;
  if (scratch.after_long_input) scratch.release_large_buffers();
  scratch.after_long_input = raw_input.size() > 1024;
  UrlRecord& url = scratch.url;
  url.clear();
  // 1-3. Trim C0 control or space, remove ASCII tab or newline (and decode UTF-8).
  const std::string_view input = prepare_input(raw_input, scratch.input);
  // 4. Let state be scheme start state.
  State state = State::SchemeStart;
  // 7. Let buffer be the empty string.
  std::string& buffer = scratch.buffer;
  buffer.clear();
  // 8. Let atSignSeen, insideBrackets, and passwordTokenSeen be false.
  bool at_sign_seen = false;
  bool inside_brackets = false;
  bool password_token_seen = false;
  // 9. Let pointer be a pointer for input.
  const auto size = static_cast<std::ptrdiff_t>(input.size());
  std::ptrdiff_t pointer = 0;
  // The runs that the states take are within input: taken without substr's
  // range check and its call, which is not inlined into a function this long.
  auto run_of = [&input](std::size_t from, std::size_t length) {
    return std::string_view(input.data() + from, length);
  };
  // In host, port and file host state buffer is a run of input, read from
  // there rather than copied: the run from buffer_start up to pointer.
  std::size_t buffer_start = 0;
  auto buffered = [&] {
    return run_of(buffer_start, static_cast<std::size_t>(pointer) - buffer_start);
  };
  // In path state buffer is written to url's path at once, behind the '/'
  // at segment_start in url's serialisation (npos while buffer is empty), and
  // counted when it ends.
  std::size_t segment_start = std::string::npos;
  auto remaining_starts_with = [&](std::string_view text) {
    return pointer + 1 <= size && run_of(static_cast<std::size_t>(pointer + 1),
                                         static_cast<std::size_t>(size - pointer - 1))
                                      .starts_with(text);
  };
  // Appends the plain run after c (see plain_run) to `out` and moves past it.
  auto append_plain_run = [&](std::string& out, auto stops) {
    const std::size_t run =
        plain_run(input, static_cast<std::size_t>(pointer + 1), decltype(stops)::run);
    out.append(run_of(static_cast<std::size_t>(pointer + 1), run));
    pointer += static_cast<std::ptrdiff_t>(run);
  };
  // Appends c, percent-encoded when it is in `set`, and the plain run after it
  // to `out`, and moves past them; a plain c is the run's first byte.
  auto append_encoded_run = [&](std::string& out, int c, EncodeSet set, auto stops) {
    constexpr const PlainRun& run_stops = decltype(stops)::run;
    auto from = static_cast<std::size_t>(pointer);
    if (run_stops.table[static_cast<unsigned char>(c)]) {
      append_encoded(out, static_cast<unsigned char>(c), set);
      ++from;
    }
    const std::size_t run = plain_run(input, from, run_stops);
    out.append(run_of(from, run));
    pointer = static_cast<std::ptrdiff_t>(from + run) - 1;
  };
  // Set url's query (fragment) to the empty string and state to query (fragment) state.
  auto enter_query = [&] {
    url.set_query_empty();
    state = State::Query;
  };
  auto enter_fragment = [&] {
    url.set_fragment_empty();
    state = State::Fragment;
  };
  auto rest_from_pointer = [&] {
    return pointer < size
               ? run_of(static_cast<std::size_t>(pointer), static_cast<std::size_t>(size - pointer))
               : std::string_view();
  };

  // 10. Keep running the state machine; after a run with pointer at the EOF
  //     code point, stop, otherwise increase pointer by 1.
  for (;; ++pointer) {
    const int c = pointer < size ? static_cast<unsigned char>(input[pointer]) : kEof;
    // States that set the scheme read these only after setting it.
    auto special_backslash = [&] { return url.special && c == '\\'; };
    auto ends_authority = [&] {
      return c == kEof || c == '/' || c == '?' || c == '#' || special_backslash();
    };
    switch (state) {
      case State::SchemeStart:
        if (is_ascii_alpha(c)) {
          // 1. If c is an ASCII alpha: scheme state, which appends c and the
          //    scheme code points after it, lowercased, to buffer.
          const auto start = static_cast<std::size_t>(pointer);
          const std::size_t end = start + plain_run(input, start, kSchemeRun);
          if (end == input.size() || input[end] != ':') {
            // Scheme state 3. Otherwise: buffer to the empty string, no scheme
            // state, and start over.
            state = State::NoScheme;
            pointer = -1;
            break;
          }
          // Scheme state 2, c being ':'. 2.2. Set url's scheme to buffer.
          pointer = static_cast<std::ptrdiff_t>(end);
          url.set_scheme(run_of(start, end - start));
          if (url.scheme() == "file") {
            // 2.5. If url's scheme is "file": set state to file state.
            state = State::File;
          } else if (url.special && base != nullptr && base->scheme() == url.scheme()) {
            // 2.6. Special, with a base of the same scheme: special relative or
            //      authority state.
            state = State::SpecialRelativeOrAuthority;
          } else if (url.special) {
            // 2.7. Otherwise, if url is special: special authority slashes state.
            state = State::SpecialAuthoritySlashes;
          } else if (remaining_starts_with("/")) {
            // 2.8. Otherwise, if remaining starts with '/': path or authority
            //      state, and increase pointer by 1.
            state = State::PathOrAuthority;
            ++pointer;
          } else {
            // 2.9. Otherwise, set url's path to the empty string and set state
            //      to opaque path state.
            url.opaque_path = true;
            state = State::OpaquePath;
          }
        } else {
          // 2. Otherwise, set state to no scheme state and decrease pointer by 1.
          state = State::NoScheme;
          --pointer;
        }
        break;

      case State::NoScheme:
        if (base == nullptr || (base->has_opaque_path() && c != '#')) {
          // 1. No base, or an opaque-path base and c is not '#': failure.
          return std::nullopt;
        } else if (base->has_opaque_path() && c == '#') {
          // 2. Take base's scheme, path and query, an empty fragment, fragment state.
          url.set_scheme(base->scheme());
          url.copy_path(*base);
          url.copy_query(*base);
          enter_fragment();
        } else if (base->scheme() != "file") {
          // 3. Otherwise, if base's scheme is not "file": relative state, decrease pointer.
          state = State::Relative;
          --pointer;
        } else {
          // 4. Otherwise, set state to file state and decrease pointer by 1.
          state = State::File;
          --pointer;
        }
        break;

      case State::SpecialRelativeOrAuthority:
        if (c == '/' && remaining_starts_with("/")) {
          // 1. "//": special authority ignore slashes state, increase pointer.
          state = State::SpecialAuthorityIgnoreSlashes;
          ++pointer;
        } else {
          // 2. Otherwise, relative state, decrease pointer.
          state = State::Relative;
          --pointer;
        }
        break;

      case State::PathOrAuthority:
        if (c == '/') {
          // 1. If c is '/', set state to authority state.
          state = State::Authority;
          url.begin_authority();
        } else {
          // 2. Otherwise, set state to path state, and decrease pointer by 1.
          state = State::Path;
          --pointer;
        }
        break;

      case State::Relative:
        // 1. Assert: base's scheme is not "file". 2. Set url's scheme to base's scheme.
        url.set_scheme(base->scheme());
        if (c == '/' || special_backslash()) {
          // 3-4. '/' (or '\' when special): relative slash state.
          state = State::RelativeSlash;
        } else {
          // 5.1. Take base's credentials, host, port, path and query.
          url.copy_credentials_host_and_port(*base);
          url.copy_path(*base);
          url.copy_query(*base);
          if (c == '?') {
            // 5.2. '?': empty query, query state.
            enter_query();
          } else if (c == '#') {
            // 5.3. '#': empty fragment, fragment state.
            enter_fragment();
          } else if (c != kEof) {
            // 5.4. Otherwise: null query, shorten the path, path state, decrease pointer.
            url.set_query_null();
            url.shorten_path();
            state = State::Path;
            --pointer;
          }
        }
        break;

      case State::RelativeSlash:
        if (url.special && (c == '/' || c == '\\')) {
          // 1. Special and '/' or '\': special authority ignore slashes state.
          state = State::SpecialAuthorityIgnoreSlashes;
        } else if (c == '/') {
          // 2. Otherwise, if c is '/', set state to authority state.
          state = State::Authority;
          url.begin_authority();
        } else {
          // 3. Otherwise take base's credentials, host and port; path state,
          //    decrease pointer.
          url.copy_credentials_host_and_port(*base);
          state = State::Path;
          --pointer;
        }
        break;

      case State::SpecialAuthoritySlashes:
        // 1. "//": increase pointer. 2. Otherwise decrease it. Both go on to
        //    special authority ignore slashes state.
        state = State::SpecialAuthorityIgnoreSlashes;
        if (c == '/' && remaining_starts_with("/")) {
          ++pointer;
        } else {
          --pointer;
        }
        break;

      case State::SpecialAuthorityIgnoreSlashes:
        // 2. If c is '/' or '\', validation error.
        if (c == '/' || c == '\\') break;
        // 1. Otherwise, authority state and decrease pointer by 1: that state
        //    reads c next.
        state = State::Authority;
        url.begin_authority();
        [[fallthrough]];

      case State::Authority:
        if (at_sign_seen || !buffer.empty() || authority_has_at_sign(input, pointer, url.special)) {
          if (c == '@') {
            // 1.2. If atSignSeen is true, then prepend "%40" to buffer.
            if (at_sign_seen) buffer.insert(0, "%40");
            // 1.3. Set atSignSeen to true.
            at_sign_seen = true;
            // 1.4. For each code point of buffer: the first ':' starts the
            //      password; the others are encoded with the userinfo set.
            for (const char code_point : buffer) {
              if (code_point == ':' && !password_token_seen) {
                password_token_seen = true;
                url.start_password();
                continue;
              }
              append_encoded(url.href, static_cast<unsigned char>(code_point), EncodeSet::Userinfo);
            }
            // 1.5. Set buffer to the empty string.
            buffer.clear();
          } else if (ends_authority()) {
            // 2.1. If atSignSeen is true and buffer is the empty string, failure.
            if (at_sign_seen && buffer.empty()) return std::nullopt;
            // 2.2. Go back to the start of buffer, empty it, and go to host state.
            pointer -= static_cast<std::ptrdiff_t>(buffer.size()) + 1;
            buffer.clear();
            url.end_credentials();
            state = State::Host;
            buffer_start = static_cast<std::size_t>(pointer + 1);
          } else {
            // 3. Otherwise, append c to buffer.
            buffer += static_cast<char>(c);
            append_plain_run(buffer, Stops<kSpecialAuthorityRun>{});
          }
          break;
        }
        // No '@' up to the end of the authority: steps 3 and 2.2 would gather
        // it all and come back here, so go to host state at once, which reads c.
        url.end_credentials();
        state = State::Host;
        buffer_start = static_cast<std::size_t>(pointer);
        [[fallthrough]];

      case State::Host:
        if (c == ':' && !inside_brackets) {
          // 2.1. If buffer is the empty string, failure.
          const std::string_view host = buffered();
          if (host.empty()) return std::nullopt;
          // 2.3-2.5. Host-parse buffer; failure fails. Then port state.
          if (!url.parse_and_set_host(host)) return std::nullopt;
          state = State::Port;
          buffer_start = static_cast<std::size_t>(pointer + 1);
        } else if (ends_authority()) {
          // 3. Decrease pointer by 1, then:
          const std::string_view host = buffered();
          --pointer;
          // 3.1. If url is special and buffer is the empty string, failure.
          if (url.special && host.empty()) return std::nullopt;
          // 3.3-3.4. Host-parse buffer; failure fails. Then path start state.
          if (!url.parse_and_set_host(host)) return std::nullopt;
          state = State::PathStart;
        } else {
          // 4. Track brackets, and append c (and the run after it) to buffer.
          if (c == '[') inside_brackets = true;
          if (c == ']') inside_brackets = false;
          const auto next = static_cast<std::size_t>(pointer + 1);
          pointer += static_cast<std::ptrdiff_t>(inside_brackets
                                                     ? plain_run(input, next, kBracketedHostRun)
                                                     : plain_run(input, next, kHostRun));
        }
        break;

      case State::Port:
        if (is_ascii_digit(c)) {
          // 1. If c is an ASCII digit, append c (and the digits after it) to buffer.
          while (pointer + 1 < size && is_ascii_digit(input[pointer + 1])) ++pointer;
        } else if (ends_authority()) {
          // 2.1. If buffer is not the empty string:
          if (const std::string_view digits = buffered(); !digits.empty()) {
            // 2.1.1-2.1.2. Read buffer as decimal; above 65535 is failure.
            std::uint32_t port = 0;
            for (const char digit : digits) {
              port = port * 10 + static_cast<std::uint32_t>(digit - '0');
              if (port > 65535) return std::nullopt;
            }
            // 2.1.3. The scheme's default port is null, any other port is kept.
            if (url.default_port == port) {
              url.set_port(std::nullopt);
            } else {
              url.set_port(static_cast<std::uint16_t>(port));
            }
          }
          // 2.3. Set state to path start state and decrease pointer by 1.
          state = State::PathStart;
          --pointer;
        } else {
          // 3. Otherwise, port-invalid: failure.
          return std::nullopt;
        }
        break;

      case State::File:
        // 1. Set url's scheme to "file". 2. Set url's host to the empty string.
        url.set_scheme("file");
        url.set_host(HostKind::Empty, {});
        if (c == '/' || c == '\\') {
          // 3. '/' or '\': file slash state.
          state = State::FileSlash;
        } else if (base != nullptr && base->scheme() == "file") {
          // 4.1. Take base's host, path and query.
          url.set_host(base->host_kind(), base->hostname());
          url.copy_path(*base);
          url.copy_query(*base);
          if (c == '?') {
            // 4.2. '?': empty query, query state.
            enter_query();
          } else if (c == '#') {
            // 4.3. '#': empty fragment, fragment state.
            enter_fragment();
          } else if (c != kEof) {
            // 4.4.1. Set url's query to null.
            url.set_query_null();
            if (!starts_with_windows_drive_letter(rest_from_pointer())) {
              // 4.4.2. Not a Windows drive letter ahead: shorten url's path.
              url.shorten_path();
            } else {
              // 4.4.3. Otherwise, set url's path to an empty list.
              url.clear_path();
            }
            // 4.4.4. Set state to path state and decrease pointer by 1.
            state = State::Path;
            --pointer;
          }
        } else {
          // 5. Otherwise, set state to path state, and decrease pointer by 1.
          state = State::Path;
          --pointer;
        }
        break;

      case State::FileSlash:
        if (c == '/' || c == '\\') {
          // 1. '/' or '\': file host state.
          state = State::FileHost;
          buffer_start = static_cast<std::size_t>(pointer + 1);
        } else {
          // 2.1. With a file base: take its host, and its drive letter when
          //      none follows here.
          if (base != nullptr && base->scheme() == "file") {
            url.set_host(base->host_kind(), base->hostname());
            const std::string base_path = base->pathname();
            const std::string_view base_first =
                base_path.empty()
                    ? std::string_view()
                    : std::string_view(base_path).substr(1, base_path.find('/', 1) - 1);
            if (!starts_with_windows_drive_letter(rest_from_pointer()) &&
                is_normalized_windows_drive_letter(base_first)) {
              url.append_segment(base_first);
            }
          }
          // 2.2. Set state to path state, and decrease pointer by 1.
          state = State::Path;
          --pointer;
        }
        break;

      case State::FileHost:
        if (c == kEof || c == '/' || c == '\\' || c == '?' || c == '#') {
          // 1. Decrease pointer by 1 and then:
          const std::string_view host = buffered();
          --pointer;
          if (is_windows_drive_letter(host)) {
            // 1.1. A Windows drive letter is no host: path state, and buffer
            //      stays to become the path's first segment.
            segment_start = url.href.size();
            url.begin_segment(host);
            state = State::Path;
          } else if (host.empty()) {
            // 1.2. Empty buffer: the empty host, path start state.
            url.set_host(HostKind::Empty, {});
            state = State::PathStart;
          } else {
            // 1.3.1-1.3.2. Host-parse buffer; failure fails.
            if (!url.parse_and_set_host(host)) return std::nullopt;
            // 1.3.3. If host is "localhost", then set host to the empty string.
            if (std::string_view(url.href).substr(url.host_start) == "localhost") {
              url.set_host(HostKind::Empty, {});
            }
            // 1.3.6. Set buffer to the empty string and state to path start state.
            state = State::PathStart;
          }
        }
        // 2. Otherwise, append c to buffer.
        break;

      case State::PathStart:
        if (url.special) {
          // 1. Special: path state; unless c is '/' or '\', decrease pointer.
          state = State::Path;
          if (c != '/' && c != '\\') --pointer;
        } else if (c == '?') {
          // 2. '?': empty query, query state.
          enter_query();
        } else if (c == '#') {
          // 3. '#': empty fragment, fragment state.
          enter_fragment();
        } else if (c != kEof) {
          // 4. Otherwise: path state; unless c is '/', decrease pointer.
          state = State::Path;
          if (c != '/') --pointer;
        }
        break;

      case State::Path:
        if (c == kEof || c == '/' || special_backslash() || c == '?' || c == '#') {
          const bool slash = c == '/' || special_backslash();
          const std::string_view segment =
              segment_start == std::string::npos
                  ? std::string_view()
                  : std::string_view(url.href).substr(segment_start + 1);
          const bool dots = may_be_dot_segment(segment);
          if (dots && is_double_dot_segment(segment)) {
            // 1.2. "..": shorten url's path; unless a slash follows, append "".
            url.href.resize(segment_start);
            url.shorten_path();
            if (!slash) url.append_segment({});
          } else if (dots && is_single_dot_segment(segment)) {
            // 1.3. "." with no slash after it: append the empty string.
            url.href.resize(segment_start);
            if (!slash) url.append_segment({});
          } else {
            // 1.4.1. A file URL's first segment that is a Windows drive letter
            //        is normalized to "X:".
            if (url.path_segments == 0 && is_windows_drive_letter(segment) &&
                url.scheme() == "file") {
              url.href[segment_start + 2] = ':';
            }
            // 1.4.2. Append buffer to url's path (where it is already, when not empty).
            if (segment.empty()) {
              url.append_segment({});
            } else {
              ++url.path_segments;
            }
          }
          // 1.5. Set buffer to the empty string.
          segment_start = std::string::npos;
          if (c == '?') {
            // 1.6. '?': empty query, query state.
            enter_query();
          } else if (c == '#') {
            // 1.7. '#': empty fragment, fragment state.
            enter_fragment();
          }
        } else {
          // 2.2. UTF-8 percent-encode c using the path percent-encode set and
          //      append the result to buffer.
          if (segment_start == std::string::npos) {
            segment_start = url.href.size();
            if (!kPathStops[static_cast<unsigned char>(c)]) {
              // Most segments are one plain run, written with their '/'.
              const auto start = static_cast<std::size_t>(pointer);
              const std::size_t run = plain_run(input, start, kPathRun);
              url.begin_segment(run_of(start, run));
              pointer += static_cast<std::ptrdiff_t>(run) - 1;
              break;
            }
            url.begin_segment({});
          }
          append_encoded_run(url.href, c, EncodeSet::Path, Stops<kPathRun>{});
        }
        break;

      case State::OpaquePath:
        if (c == '?') {
          // 1. '?': empty query, query state.
          enter_query();
        } else if (c == '#') {
          // 2. '#': empty fragment, fragment state.
          enter_fragment();
        } else if (c == ' ') {
          // 3. A space just before '?' or '#' becomes "%20", others stay.
          if (remaining_starts_with("?") || remaining_starts_with("#")) {
            url.href += "%20";
          } else {
            url.href += ' ';
          }
        } else if (c != kEof) {
          // 4. UTF-8 percent-encode c using the C0 control percent-encode set
          //    and append the result to url's path.
          append_encoded_run(url.href, c, EncodeSet::C0Control, Stops<kOpaquePathRun>{});
        }
        break;

      case State::Query:
        // With UTF-8 output, encoding each code point as it comes is the same
        // as encoding the buffer when '#' or the end is reached.
        if (c == '#') {
          // 2.4. '#': empty fragment, fragment state.
          enter_fragment();
        } else if (c != kEof) {
          // 2.1-2.2. Percent-encode with the special-query set when url is
          //          special, otherwise the query set.
          if (url.special) {
            append_encoded_run(url.href, c, EncodeSet::SpecialQuery, Stops<kSpecialQueryRun>{});
          } else {
            append_encoded_run(url.href, c, EncodeSet::Query, Stops<kQueryRun>{});
          }
        }
        break;

      case State::Fragment:
        // 1. If c is not EOF: UTF-8 percent-encode c using the fragment
        //    percent-encode set and append the result to url's fragment.
        if (c != kEof) {
          append_encoded_run(url.href, c, EncodeSet::Fragment, Stops<kFragmentRun>{});
        }
        break;
    }
    if (pointer >= size) break;
  }
  // 11. Return url.
  return url.serialize();
}

}  // namespace

std::optional<Url> parse(std::string_view input, const Url* base) {
  if (const CommonScheme scheme = CommonAbsoluteUrl::scheme(input); scheme.length != 0) {
    if (auto url = CommonAbsoluteUrl::parse(input, scheme)) return url;
  }
  return run_state_machine(input, base);
}

}  // namespace vessel::url
