// The tokenizer of https://urlpattern.spec.whatwg.org/#tokenizing, over UTF-8
// with byte offsets for the standard's code point indices.
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>

#include "urlpattern_parts.h"

namespace vessel::url::pattern {
namespace {

class Tokenizer {
 public:
  Tokenizer(std::string_view input, TokenizePolicy policy) : input_(input), policy_(policy) {}

  Result<std::vector<Token>> run();

 private:
  // "seek and get the next code point"
  void seek_and_get_next_code_point(std::size_t index) {
    next_index_ = index;
    get_next_code_point();
  }
  // "get the next code point": reads at next index and moves past it.
  void get_next_code_point() {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(input_.data());
    auto i = static_cast<std::int32_t>(next_index_);
    UChar32 c = 0;
    U8_NEXT_OR_FFFD(bytes, i, static_cast<std::int32_t>(input_.size()), c);
    code_point_ = static_cast<char32_t>(c);
    next_index_ = static_cast<std::size_t>(i);
  }
  void add_token(TokenType type, std::size_t next_position, std::size_t value_position,
                 std::size_t value_length) {
    tokens_.push_back({type, index_, input_.substr(value_position, value_length)});
    index_ = next_position;
  }
  void add_token_with_default_length(TokenType type, std::size_t next_position,
                                     std::size_t value_position) {
    add_token(type, next_position, value_position, next_position - value_position);
  }
  void add_token_with_default_options(TokenType type) {
    add_token_with_default_length(type, next_index_, index_);
  }
  // "process a tokenizing error": fails when strict, else keeps the text as
  // an invalid-char token.
  bool process_tokenizing_error(std::size_t next_position, std::size_t value_position) {
    if (policy_ == TokenizePolicy::Strict) return false;
    add_token_with_default_length(TokenType::InvalidChar, next_position, value_position);
    return true;
  }
  std::string error_at(std::size_t position) const {
    return "invalid pattern at offset " + std::to_string(position) + ": " + std::string(input_);
  }
  bool tokenize_name();
  bool tokenize_regexp();

  std::string_view input_;
  TokenizePolicy policy_;
  std::vector<Token> tokens_;
  std::size_t index_ = 0;
  std::size_t next_index_ = 0;
  char32_t code_point_ = 0;
};

Result<std::vector<Token>> Tokenizer::run() {
  if (input_.size() > static_cast<std::size_t>(INT32_MAX))
    return std::unexpected("pattern too long");
  while (index_ < input_.size()) {
    seek_and_get_next_code_point(index_);
    const std::size_t at = index_;
    switch (code_point_) {
      case U'*':
        add_token_with_default_options(TokenType::Asterisk);
        continue;
      case U'+':
      case U'?':
        add_token_with_default_options(TokenType::OtherModifier);
        continue;
      case U'\\': {
        if (index_ == input_.size() - 1) {
          if (!process_tokenizing_error(next_index_, index_)) return std::unexpected(error_at(at));
          continue;
        }
        const std::size_t escaped_index = next_index_;
        get_next_code_point();
        add_token_with_default_length(TokenType::EscapedChar, next_index_, escaped_index);
        continue;
      }
      case U'{':
        add_token_with_default_options(TokenType::Open);
        continue;
      case U'}':
        add_token_with_default_options(TokenType::Close);
        continue;
      case U':':
        if (!tokenize_name()) return std::unexpected(error_at(at));
        continue;
      case U'(':
        if (!tokenize_regexp()) return std::unexpected(error_at(at));
        continue;
      default:
        add_token_with_default_options(TokenType::Char);
    }
  }
  add_token_with_default_length(TokenType::End, index_, index_);
  return std::move(tokens_);
}

bool Tokenizer::tokenize_name() {
  std::size_t name_position = next_index_;
  const std::size_t name_start = name_position;
  while (name_position < input_.size()) {
    seek_and_get_next_code_point(name_position);
    if (!is_valid_name_code_point(code_point_, name_position == name_start)) break;
    name_position = next_index_;
  }
  if (name_position <= name_start) return process_tokenizing_error(name_start, index_);
  add_token_with_default_length(TokenType::Name, name_position, name_start);
  return true;
}

bool Tokenizer::tokenize_regexp() {
  int depth = 1;
  std::size_t regexp_position = next_index_;
  const std::size_t regexp_start = regexp_position;
  bool error = false;
  while (regexp_position < input_.size()) {
    seek_and_get_next_code_point(regexp_position);
    if (code_point_ > 0x7F || (regexp_position == regexp_start && code_point_ == U'?')) {
      error = true;
      break;
    }
    if (code_point_ == U'\\') {
      if (regexp_position == input_.size() - 1) {
        error = true;
        break;
      }
      get_next_code_point();
      if (code_point_ > 0x7F) {
        error = true;
        break;
      }
      regexp_position = next_index_;
      continue;
    }
    if (code_point_ == U')') {
      if (--depth == 0) {
        regexp_position = next_index_;
        break;
      }
    } else if (code_point_ == U'(') {
      ++depth;
      if (regexp_position == input_.size() - 1) {
        error = true;
        break;
      }
      // A group inside a regexp must be a non-capturing or look-around one.
      const std::size_t temporary_position = next_index_;
      get_next_code_point();
      if (code_point_ != U'?') {
        error = true;
        break;
      }
      next_index_ = temporary_position;
    }
    regexp_position = next_index_;
  }
  if (error || depth != 0) return process_tokenizing_error(regexp_start, index_);
  const std::size_t regexp_length = regexp_position - regexp_start - 1;
  if (regexp_length == 0) return process_tokenizing_error(regexp_start, index_);
  add_token(TokenType::Regexp, regexp_position, regexp_start, regexp_length);
  return true;
}

}  // namespace

bool is_valid_name_code_point(char32_t c, bool first) {
  if (c == U'$' || (first && c == U'_')) return true;
  const auto code_point = static_cast<UChar32>(c);
  if (first) return u_hasBinaryProperty(code_point, UCHAR_ID_START);
  return c == U'\u200C' || c == U'\u200D' || u_hasBinaryProperty(code_point, UCHAR_ID_CONTINUE);
}

Result<std::vector<Token>> tokenize(std::string_view input, TokenizePolicy policy) {
  return Tokenizer(input, policy).run();
}

}  // namespace vessel::url::pattern
