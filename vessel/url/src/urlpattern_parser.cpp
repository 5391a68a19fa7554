// Parsing a pattern string into a part list and generating the pattern
// string back: https://urlpattern.spec.whatwg.org/#parsing-patterns
#include <unicode/utf8.h>

#include <cstdint>
#include <optional>

#include "urlpattern_parts.h"

namespace vessel::url::pattern {
namespace {

constexpr std::string_view kFullWildcardRegexp = ".*";

std::string escape_regexp_string(std::string_view input) {
  std::string result;
  for (char c : input) {
    if (std::string_view(".+*?^${}()[]|/\\").find(c) != std::string_view::npos) result += '\\';
    result += c;
  }
  return result;
}

std::string segment_wildcard_regexp(const Options& options) {
  return "[^" + escape_regexp_string(options.delimiter) + "]+?";
}

char32_t first_code_point(std::string_view text) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  std::int32_t i = 0;
  UChar32 c = 0;
  U8_NEXT_OR_FFFD(bytes, i, static_cast<std::int32_t>(text.size()), c);
  return static_cast<char32_t>(c);
}

bool is_ascii_digit(char c) {
  return c >= '0' && c <= '9';
}

class PatternParser {
 public:
  PatternParser(std::vector<Token> tokens, const Options& options, EncodingCallback encode)
      : tokens_(std::move(tokens)),
        encode_(encode),
        segment_wildcard_regexp_(segment_wildcard_regexp(options)),
        options_(options) {}

  Result<std::vector<Part>> run();

 private:
  const Token* try_consume_token(TokenType type) {
    const Token& next = tokens_[index_];
    if (next.type != type) return nullptr;
    ++index_;
    return &next;
  }
  const Token* try_consume_modifier_token() {
    const Token* token = try_consume_token(TokenType::OtherModifier);
    return token ? token : try_consume_token(TokenType::Asterisk);
  }
  const Token* try_consume_regexp_or_wildcard_token(const Token* name_token) {
    const Token* token = try_consume_token(TokenType::Regexp);
    if (!name_token && !token) token = try_consume_token(TokenType::Asterisk);
    return token;
  }
  std::string consume_text() {
    std::string result;
    for (;;) {
      const Token* token = try_consume_token(TokenType::Char);
      if (!token) token = try_consume_token(TokenType::EscapedChar);
      if (!token) break;
      result += token->value;
    }
    return result;
  }
  std::optional<std::string> consume_required_token(TokenType type) {
    if (try_consume_token(type)) return std::nullopt;
    return "unexpected token at offset " + std::to_string(tokens_[index_].index);
  }
  std::optional<std::string> maybe_add_part_from_pending_fixed_value();
  std::optional<std::string> add_part(std::string prefix, const Token* name_token,
                                      const Token* regexp_or_wildcard_token, std::string suffix,
                                      const Token* modifier_token);

  std::vector<Token> tokens_;
  EncodingCallback encode_;
  std::string segment_wildcard_regexp_;
  const Options& options_;
  std::vector<Part> parts_;
  std::string pending_fixed_value_;
  std::size_t index_ = 0;
  unsigned next_numeric_name_ = 0;
};

Result<std::vector<Part>> PatternParser::run() {
  while (index_ < tokens_.size()) {
    const Token* char_token = try_consume_token(TokenType::Char);
    const Token* name_token = try_consume_token(TokenType::Name);
    const Token* regexp_or_wildcard_token = try_consume_regexp_or_wildcard_token(name_token);
    std::optional<std::string> error;
    if (name_token || regexp_or_wildcard_token) {
      std::string prefix;
      if (char_token) prefix = char_token->value;
      if (!prefix.empty() && prefix != options_.prefix) {
        pending_fixed_value_ += prefix;
        prefix.clear();
      }
      if ((error = maybe_add_part_from_pending_fixed_value())) return std::unexpected(*error);
      const Token* modifier_token = try_consume_modifier_token();
      error = add_part(std::move(prefix), name_token, regexp_or_wildcard_token, "", modifier_token);
      if (error) return std::unexpected(*error);
      continue;
    }
    const Token* fixed_token = char_token;
    if (!fixed_token) fixed_token = try_consume_token(TokenType::EscapedChar);
    if (fixed_token) {
      pending_fixed_value_ += fixed_token->value;
      continue;
    }
    if (try_consume_token(TokenType::Open)) {
      std::string prefix = consume_text();
      name_token = try_consume_token(TokenType::Name);
      regexp_or_wildcard_token = try_consume_regexp_or_wildcard_token(name_token);
      std::string suffix = consume_text();
      if ((error = consume_required_token(TokenType::Close))) return std::unexpected(*error);
      const Token* modifier_token = try_consume_modifier_token();
      error = add_part(std::move(prefix), name_token, regexp_or_wildcard_token, std::move(suffix),
                       modifier_token);
      if (error) return std::unexpected(*error);
      continue;
    }
    if ((error = maybe_add_part_from_pending_fixed_value())) return std::unexpected(*error);
    if ((error = consume_required_token(TokenType::End))) return std::unexpected(*error);
  }
  return std::move(parts_);
}

std::optional<std::string> PatternParser::maybe_add_part_from_pending_fixed_value() {
  if (pending_fixed_value_.empty()) return std::nullopt;
  auto encoded = encode_(pending_fixed_value_);
  if (!encoded) return encoded.error();
  pending_fixed_value_.clear();
  parts_.push_back({.type = PartType::FixedText, .value = std::move(*encoded)});
  return std::nullopt;
}

std::optional<std::string> PatternParser::add_part(std::string prefix, const Token* name_token,
                                                   const Token* regexp_or_wildcard_token,
                                                   std::string suffix,
                                                   const Token* modifier_token) {
  Modifier modifier = Modifier::None;
  if (modifier_token) {
    if (modifier_token->value == "?")
      modifier = Modifier::Optional;
    else if (modifier_token->value == "*")
      modifier = Modifier::ZeroOrMore;
    else
      modifier = Modifier::OneOrMore;
  }
  if (!name_token && !regexp_or_wildcard_token && modifier == Modifier::None) {
    pending_fixed_value_ += prefix;
    return std::nullopt;
  }
  if (auto error = maybe_add_part_from_pending_fixed_value()) return error;
  if (!name_token && !regexp_or_wildcard_token) {
    if (prefix.empty()) return std::nullopt;
    auto encoded = encode_(prefix);
    if (!encoded) return encoded.error();
    parts_.push_back(
        {.type = PartType::FixedText, .value = std::move(*encoded), .modifier = modifier});
    return std::nullopt;
  }
  std::string regexp_value;
  if (!regexp_or_wildcard_token)
    regexp_value = segment_wildcard_regexp_;
  else if (regexp_or_wildcard_token->type == TokenType::Asterisk)
    regexp_value = kFullWildcardRegexp;
  else
    regexp_value = regexp_or_wildcard_token->value;
  PartType type = PartType::Regexp;
  if (regexp_value == segment_wildcard_regexp_) {
    type = PartType::SegmentWildcard;
    regexp_value.clear();
  } else if (regexp_value == kFullWildcardRegexp) {
    type = PartType::FullWildcard;
    regexp_value.clear();
  }
  std::string name;
  if (name_token)
    name = name_token->value;
  else
    name = std::to_string(next_numeric_name_++);
  for (const Part& part : parts_) {
    if (part.name == name) return "duplicate group name " + name;
  }
  auto encoded_prefix = encode_(prefix);
  if (!encoded_prefix) return encoded_prefix.error();
  auto encoded_suffix = encode_(suffix);
  if (!encoded_suffix) return encoded_suffix.error();
  parts_.push_back({.type = type,
                    .value = std::move(regexp_value),
                    .modifier = modifier,
                    .name = std::move(name),
                    .prefix = std::move(*encoded_prefix),
                    .suffix = std::move(*encoded_suffix)});
  return std::nullopt;
}

std::string_view modifier_string(Modifier modifier) {
  switch (modifier) {
    case Modifier::Optional:
      return "?";
    case Modifier::ZeroOrMore:
      return "*";
    case Modifier::OneOrMore:
      return "+";
    case Modifier::None:
      break;
  }
  return "";
}

}  // namespace

std::string escape_pattern_string(std::string_view input) {
  std::string result;
  for (char c : input) {
    if (std::string_view("+*?:{}()\\").find(c) != std::string_view::npos) result += '\\';
    result += c;
  }
  return result;
}

Result<std::vector<Part>> parse_pattern_string(std::string_view input, const Options& options,
                                               EncodingCallback encode) {
  auto tokens = tokenize(input, TokenizePolicy::Strict);
  if (!tokens) return std::unexpected(tokens.error());
  return PatternParser(std::move(*tokens), options, encode).run();
}

std::string generate_pattern_string(const std::vector<Part>& parts, const Options& options) {
  std::string result;
  for (std::size_t index = 0; index < parts.size(); ++index) {
    const Part& part = parts[index];
    const Part* previous = index > 0 ? &parts[index - 1] : nullptr;
    const Part* next = index + 1 < parts.size() ? &parts[index + 1] : nullptr;
    if (part.type == PartType::FixedText) {
      if (part.modifier == Modifier::None) {
        result += escape_pattern_string(part.value);
        continue;
      }
      result += "{" + escape_pattern_string(part.value) + "}";
      result += modifier_string(part.modifier);
      continue;
    }
    const bool custom_name = !is_ascii_digit(part.name[0]);
    bool needs_grouping =
        !part.suffix.empty() || (!part.prefix.empty() && part.prefix != options.prefix);
    if (!needs_grouping && custom_name && part.type == PartType::SegmentWildcard &&
        part.modifier == Modifier::None && next && next->prefix.empty() && next->suffix.empty()) {
      if (next->type == PartType::FixedText) {
        needs_grouping =
            !next->value.empty() && is_valid_name_code_point(first_code_point(next->value), false);
      } else {
        needs_grouping = is_ascii_digit(next->name[0]);
      }
    }
    if (!needs_grouping && part.prefix.empty() && previous &&
        previous->type == PartType::FixedText && !options.prefix.empty() &&
        std::string_view(previous->value).ends_with(options.prefix)) {
      needs_grouping = true;
    }
    if (needs_grouping) result += '{';
    result += escape_pattern_string(part.prefix);
    if (custom_name) result += ":" + part.name;
    if (part.type == PartType::Regexp) {
      result += "(" + part.value + ")";
    } else if (part.type == PartType::SegmentWildcard && !custom_name) {
      result += "(" + segment_wildcard_regexp(options) + ")";
    } else if (part.type == PartType::FullWildcard) {
      if (!custom_name &&
          (!previous || previous->type == PartType::FixedText ||
           previous->modifier != Modifier::None || needs_grouping || !part.prefix.empty())) {
        result += '*';
      } else {
        result += "(" + std::string(kFullWildcardRegexp) + ")";
      }
    }
    if (part.type == PartType::SegmentWildcard && custom_name && !part.suffix.empty() &&
        is_valid_name_code_point(first_code_point(part.suffix), false)) {
      result += '\\';
    }
    result += escape_pattern_string(part.suffix);
    if (needs_grouping) result += '}';
    result += modifier_string(part.modifier);
  }
  return result;
}

}  // namespace vessel::url::pattern
