#include "vessel/glob.h"

#include <unicode/utf8.h>

#include <cstdint>

namespace vessel {
namespace {

// Reads the code point at `pos` of `text` and moves `pos` past it; an invalid
// sequence reads as U+FFFD.
char32_t next_code_point(std::string_view text, std::size_t& pos) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  auto i = static_cast<std::int32_t>(pos);
  const auto length = static_cast<std::int32_t>(text.size());
  UChar32 c = 0;
  U8_NEXT_OR_FFFD(bytes, i, length, c);
  pos = static_cast<std::size_t>(i);
  return static_cast<char32_t>(c);
}

}  // namespace

bool Glob::accepts(const Token& token, char32_t c) const {
  switch (token.kind) {
    case Kind::Literal:
      return c == token.value;
    case Kind::AnyOne:
      return true;
    case Kind::Class:
      for (std::uint32_t i = 0; i < token.range_count; ++i) {
        const Range& range = ranges_[token.value + i];
        if (c >= range.first && c <= range.last) return !token.negated;
      }
      return token.negated;
    case Kind::AnyRun:
      break;
  }
  return false;
}

std::expected<Glob, std::string> Glob::compile(std::string_view text) {
  if (text.size() > static_cast<std::size_t>(INT32_MAX)) return std::unexpected("glob too long");
  Glob glob;
  glob.text_ = text;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const char32_t c = next_code_point(text, pos);
    if (c == U'*') {
      // A run of stars matches what one star does.
      if (glob.tokens_.empty() || glob.tokens_.back().kind != Kind::AnyRun) {
        glob.tokens_.push_back({.kind = Kind::AnyRun});
      }
    } else if (c == U'?') {
      glob.tokens_.push_back({.kind = Kind::AnyOne});
    } else if (c == U'[') {
      Token token{.kind = Kind::Class, .value = static_cast<std::uint32_t>(glob.ranges_.size())};
      std::size_t class_pos = pos;
      if (class_pos < text.size() && (text[class_pos] == '!' || text[class_pos] == '^')) {
        token.negated = true;
        ++class_pos;
      }
      // A ']' right after the opening (and its negation) is a member, not the end.
      bool first = true;
      bool closed = false;
      while (class_pos < text.size()) {
        const char32_t member = next_code_point(text, class_pos);
        if (member == U']' && !first) {
          closed = true;
          break;
        }
        first = false;
        char32_t last = member;
        if (class_pos + 1 < text.size() && text[class_pos] == '-' && text[class_pos + 1] != ']') {
          ++class_pos;
          last = next_code_point(text, class_pos);
          if (last < member) return std::unexpected("reversed range in glob class: " + glob.text_);
        }
        glob.ranges_.push_back({member, last});
        ++token.range_count;
      }
      if (!closed) return std::unexpected("unterminated class in glob: " + glob.text_);
      pos = class_pos;
      glob.tokens_.push_back(token);
    } else {
      glob.tokens_.push_back({.kind = Kind::Literal, .value = static_cast<std::uint32_t>(c)});
    }
  }
  glob.tokens_.shrink_to_fit();
  glob.ranges_.shrink_to_fit();
  return glob;
}

bool Glob::matches(std::string_view label) const {
  // Greedy walk that, on a mismatch, lets the latest star take one more
  // character; earlier stars never need to be revisited, so this stays linear
  // in each star's span.
  std::size_t token = 0;
  std::size_t pos = 0;
  std::size_t star_token = tokens_.size();  // none yet
  std::size_t star_pos = 0;
  while (pos < label.size()) {
    if (token < tokens_.size() && tokens_[token].kind == Kind::AnyRun) {
      star_token = token++;
      star_pos = pos;
      continue;
    }
    std::size_t next = pos;
    const char32_t c = next_code_point(label, next);
    if (token < tokens_.size() && accepts(tokens_[token], c)) {
      ++token;
      pos = next;
      continue;
    }
    if (star_token == tokens_.size()) return false;
    next_code_point(label, star_pos);
    token = star_token + 1;
    pos = star_pos;
  }
  while (token < tokens_.size() && tokens_[token].kind == Kind::AnyRun) ++token;
  return token == tokens_.size();
}

}  // namespace vessel
