// One component's matcher. The standard turns the part list into a regular
// expression (https://urlpattern.spec.whatwg.org/#generate-a-regular-expression-and-name-list);
// the same expression is built here as a Thompson automaton, run over the
// input with a set of states, so no pattern makes matching exponential.
#include <algorithm>
#include <array>
#include <bit>

#include "urlpattern_parts.h"

namespace vessel::url::pattern {
namespace {

// The automaton is built back to front, so its accepting state comes first.
constexpr std::uint32_t kAccept = 0;

// Text of a regexp group that the engine given the 'u' flag would refuse but
// std::regex's ECMAScript grammar lets through: an identity escape of
// anything but a syntax character.
bool has_invalid_escape(std::string_view regexp) {
  constexpr std::string_view kEscapable = "^$\\.*+?()[]{}|/dDsSwWbBfnrtvcxupPk0123456789";
  bool in_class = false;
  for (std::size_t i = 0; i < regexp.size(); ++i) {
    const char c = regexp[i];
    if (c == '\\') {
      if (i + 1 == regexp.size()) return true;
      const char escaped = regexp[++i];
      if (kEscapable.find(escaped) == std::string_view::npos && !(in_class && escaped == '-')) {
        return true;
      }
    } else if (c == '[') {
      in_class = true;
    } else if (c == ']') {
      in_class = false;
    }
  }
  return false;
}

}  // namespace

// Builds the automaton back to front: each step is given the state that
// follows it and returns the state where it starts.
class ComponentMatcher::Builder {
 public:
  Builder(ComponentMatcher& matcher, const Options& options) : m_(matcher), options_(options) {}

  Result<std::uint32_t> parts(const std::vector<Part>& parts) {
    std::uint32_t next = add({.op = Op::Accept});  // the first state: kAccept
    for (auto part = parts.rbegin(); part != parts.rend(); ++part) {
      auto start = this->part(*part, next);
      if (!start) return start;
      next = *start;
    }
    return next;
  }

 private:
  std::uint32_t add(State state) {
    m_.tables_->states.push_back(state);
    return static_cast<std::uint32_t>(m_.tables_->states.size() - 1);
  }

  std::uint32_t text(std::string_view bytes, std::uint32_t next) {
    for (auto c = bytes.rbegin(); c != bytes.rend(); ++c) {
      next = add({.op = Op::Byte, .byte = static_cast<unsigned char>(*c), .out = next});
    }
    return next;
  }

  // `body(next)` builds one occurrence and returns its start.
  template <typename Body>
  std::uint32_t optional(Body body, std::uint32_t next) {
    const std::uint32_t split = add({.op = Op::Split, .alt = next});
    m_.tables_->states[split].out = body(next);
    return split;
  }
  template <typename Body>
  std::uint32_t zero_or_more(Body body, std::uint32_t next) {
    const std::uint32_t split = add({.op = Op::Split, .alt = next});
    m_.tables_->states[split].out = body(split);
    return split;
  }
  template <typename Body>
  std::uint32_t one_or_more(Body body, std::uint32_t next) {
    const std::uint32_t split = add({.op = Op::Split, .alt = next});
    const std::uint32_t start = body(split);
    m_.tables_->states[split].out = start;
    return start;
  }
  template <typename Body>
  std::uint32_t modified(Modifier modifier, Body body, std::uint32_t next) {
    switch (modifier) {
      case Modifier::Optional:
        return optional(body, next);
      case Modifier::ZeroOrMore:
        return zero_or_more(body, next);
      case Modifier::OneOrMore:
        return one_or_more(body, next);
      case Modifier::None:
        break;
    }
    return body(next);
  }

  // The group's own expression: ".*", the segment wildcard or the regexp.
  std::uint32_t group(const Part& part, std::uint32_t next) {
    switch (part.type) {
      case PartType::FullWildcard:
        return zero_or_more(
            [&](std::uint32_t k) { return add({.op = Op::AnyButNewline, .out = k}); }, next);
      case PartType::SegmentWildcard:
        return one_or_more(
            [&](std::uint32_t k) {
              if (options_.delimiter.empty()) return add({.op = Op::AnyByte, .out = k});
              return add({.op = Op::AnyButByte,
                          .byte = static_cast<unsigned char>(options_.delimiter[0]),
                          .out = k});
            },
            next);
      case PartType::Regexp:
        return add({.op = Op::Span,
                    .out = next,
                    .alt = static_cast<std::uint32_t>(m_.tables_->regexps.size() - 1)});
      case PartType::FixedText:
        break;
    }
    return text(part.value, next);
  }

  Result<std::uint32_t> part(const Part& part, std::uint32_t next) {
    if (part.type == PartType::FixedText) {
      return modified(
          part.modifier, [&](std::uint32_t k) { return text(part.value, k); }, next);
    }
    if (part.type == PartType::Regexp) {
      if (has_invalid_escape(part.value))
        return std::unexpected("invalid regexp (" + part.value + ")");
      try {
        m_.tables_->regexps.emplace_back(part.value, std::regex::ECMAScript | std::regex::optimize);
      } catch (const std::regex_error&) {
        return std::unexpected("invalid regexp (" + part.value + ")");
      }
    }
    auto group = [&](std::uint32_t k) { return this->group(part, k); };
    if (part.prefix.empty() && part.suffix.empty()) return modified(part.modifier, group, next);
    // (?:prefix(group)suffix) with "?" or nothing after it.
    if (part.modifier == Modifier::None || part.modifier == Modifier::Optional) {
      auto occurrence = [&](std::uint32_t k) {
        return text(part.prefix, group(text(part.suffix, k)));
      };
      return modified(part.modifier, occurrence, next);
    }
    // (?:prefix((?:group)(?:suffix prefix(?:group))*)suffix), "?" after it for zero or more.
    auto repeated = [&](std::uint32_t k) {
      auto again = [&](std::uint32_t k2) {
        return text(part.suffix, text(part.prefix, group(k2)));
      };
      return text(part.prefix, group(zero_or_more(again, text(part.suffix, k))));
    };
    if (part.modifier == Modifier::ZeroOrMore) return optional(repeated, next);
    return repeated(next);
  }

  ComponentMatcher& m_;
  const Options& options_;
};

Result<ComponentMatcher> ComponentMatcher::build(const std::vector<Part>& parts,
                                                 const Options& options) {
  ComponentMatcher matcher;
  // A lone full wildcard matches every component text (a parsed URL's
  // components never hold a line break), and fixed text only itself.
  if (parts.size() == 1 && parts[0].type == PartType::FullWildcard && parts[0].prefix.empty() &&
      parts[0].suffix.empty()) {
    matcher.shape_ = Shape::Anything;
    return matcher;
  }
  bool all_fixed = true;
  for (const Part& part : parts) {
    if (part.type != PartType::FixedText || part.modifier != Modifier::None)
      all_fixed = false;
    else
      matcher.exact_ += part.value;
  }
  if (all_fixed) {
    matcher.shape_ = Shape::Exactly;
    return matcher;
  }
  matcher.exact_.clear();
  matcher.shape_ = Shape::Automaton;
  matcher.tables_ = std::make_unique<Tables>();
  auto start = Builder(matcher, options).parts(parts);
  if (!start) return std::unexpected(start.error());
  Tables& tables = *matcher.tables_;
  tables.start = *start;
  if (tables.states.size() <= 64 && tables.regexps.empty() && matcher.build_deterministic()) {
    matcher.shape_ = Shape::Deterministic;
    // The deterministic form runs without the automaton it was made from.
    tables.states = {};
  }
  tables.states.shrink_to_fit();
  tables.transitions.shrink_to_fit();
  return matcher;
}

bool ComponentMatcher::consumes(const State& state, unsigned char c) {
  switch (state.op) {
    case Op::Byte:
      return c == state.byte;
    case Op::AnyButNewline:
      return c != '\n' && c != '\r';
    case Op::AnyButByte:
      return c != state.byte;
    case Op::AnyByte:
      return true;
    case Op::Split:
    case Op::Span:
    case Op::Accept:
      break;
  }
  return false;
}

// For automata of up to 64 states without regexp groups.
std::uint64_t ComponentMatcher::closure_of(std::uint32_t state) const {
  const Tables& t = *tables_;
  std::uint64_t closure = 0;
  std::array<std::uint32_t, 64> stack;
  std::size_t depth = 0;
  const auto push = [&](std::uint32_t s) {
    if (closure & (std::uint64_t{1} << s)) return;
    closure |= std::uint64_t{1} << s;
    stack[depth++] = s;
  };
  push(state);
  while (depth > 0) {
    const State& s = t.states[stack[--depth]];
    if (s.op == Op::Split) {
      push(s.out);
      push(s.alt);
    }
  }
  return closure;
}

// Subset construction; gives up past a few hundred states, where the
// automaton is run as it is.
bool ComponentMatcher::build_deterministic() {
  Tables& t = *tables_;
  constexpr std::size_t kMaxStates = 256;
  // Bytes that some state tests get a class each; all others share class 0.
  t.byte_class.assign(256, 0);
  t.class_count = 1;
  const auto give_class = [&](unsigned char c) {
    if (t.byte_class[c] == 0) t.byte_class[c] = static_cast<std::uint8_t>(t.class_count++);
  };
  for (const State& state : t.states) {
    if (state.op == Op::Byte || state.op == Op::AnyButByte) give_class(state.byte);
    if (state.op == Op::AnyButNewline) {
      give_class('\n');
      give_class('\r');
    }
  }
  std::vector<unsigned char> representative(t.class_count, 0);
  for (int c = 255; c >= 0; --c) representative[t.byte_class[c]] = static_cast<unsigned char>(c);

  std::vector<std::uint64_t> closures(t.states.size());
  for (std::uint32_t s = 0; s < t.states.size(); ++s) closures[s] = closure_of(s);
  std::vector<std::uint64_t> sets = {0, closures[t.start]};
  t.transitions.assign(2 * t.class_count, 0);
  for (std::size_t index = 1; index < sets.size(); ++index) {
    for (std::size_t cls = 0; cls < t.class_count; ++cls) {
      std::uint64_t next = 0;
      for (std::uint64_t rest = sets[index]; rest != 0; rest &= rest - 1) {
        const State& state = t.states[std::countr_zero(rest)];
        if (consumes(state, representative[cls])) next |= closures[state.out];
      }
      auto found = std::find(sets.begin(), sets.end(), next);
      if (found == sets.end()) {
        if (sets.size() == kMaxStates) {
          t.byte_class.clear();
          t.transitions.clear();
          return false;
        }
        sets.push_back(next);
        t.transitions.resize(sets.size() * t.class_count, 0);
        found = sets.end() - 1;
      }
      t.transitions[index * t.class_count + cls] = static_cast<std::uint16_t>(found - sets.begin());
    }
  }
  t.accepting.resize(sets.size());
  for (std::size_t index = 0; index < sets.size(); ++index)
    t.accepting[index] = (sets[index] >> kAccept) & 1;
  return true;
}

namespace {

// A set of automaton states, one bit each.
struct StateSet {
  explicit StateSet(std::size_t size) : words((size + 63) / 64) {}
  bool insert(std::uint32_t s) {
    std::uint64_t& word = words[s / 64];
    const std::uint64_t bit = std::uint64_t{1} << (s % 64);
    const bool fresh = (word & bit) == 0;
    word |= bit;
    return fresh;
  }
  bool contains(std::uint32_t s) const { return (words[s / 64] >> (s % 64)) & 1; }
  bool empty() const {
    for (std::uint64_t word : words) {
      if (word != 0) return false;
    }
    return true;
  }
  void clear() { std::fill(words.begin(), words.end(), 0); }
  template <typename F>
  void for_each(F f) const {
    for (std::size_t w = 0; w < words.size(); ++w) {
      for (std::uint64_t rest = words[w]; rest != 0; rest &= rest - 1) {
        f(static_cast<std::uint32_t>(w * 64 + std::countr_zero(rest)));
      }
    }
  }
  std::vector<std::uint64_t> words;
};

// Whether `regexp` matches all of `text`. A text that std::regex gives up
// on (too complex, or too deep for its stack budget) does not match: a grant
// is never given on a match that was not made.
bool regexp_matches(std::string_view text, const std::regex& regexp) {
  try {
    return std::regex_match(text.begin(), text.end(), regexp);
  } catch (const std::regex_error&) {
    return false;
  }
}

}  // namespace

bool ComponentMatcher::run(std::string_view input) const {
  const Tables& tables = *tables_;
  const std::size_t size = tables.states.size();
  StateSet current(size);
  StateSet next(size);
  // States that a regexp group's text leads to, by the position after it.
  std::vector<StateSet> after_span;
  if (!tables.regexps.empty()) after_span.assign(input.size() + 1, StateSet(size));
  std::vector<std::uint32_t> stack(size);

  // Adds `s` and every state reached from it without consuming input.
  auto add_closure = [&](StateSet& set, std::uint32_t s, std::size_t pos) {
    if (!set.insert(s)) return;
    std::size_t depth = 0;
    stack[depth++] = s;
    while (depth > 0) {
      const State& state = tables.states[stack[--depth]];
      auto push = [&](std::uint32_t t) {
        if (set.insert(t)) stack[depth++] = t;
      };
      if (state.op == Op::Split) {
        push(state.out);
        push(state.alt);
      } else if (state.op == Op::Span) {
        const std::regex& regexp = tables.regexps[state.alt];
        for (std::size_t end = pos; end <= input.size(); ++end) {
          if (!regexp_matches(input.substr(pos, end - pos), regexp)) continue;
          if (end == pos)
            push(state.out);
          else
            after_span[end].insert(state.out);
        }
      }
    }
  };

  add_closure(current, tables.start, 0);
  for (std::size_t pos = 0;; ++pos) {
    if (!after_span.empty()) {
      after_span[pos].for_each([&](std::uint32_t s) {
        if (!current.contains(s)) add_closure(current, s, pos);
      });
    }
    if (pos == input.size()) return current.contains(kAccept);
    if (current.empty() && after_span.empty()) return false;
    const auto c = static_cast<unsigned char>(input[pos]);
    next.clear();
    current.for_each([&](std::uint32_t s) {
      const State& state = tables.states[s];
      if (consumes(state, c)) add_closure(next, state.out, pos + 1);
    });
    std::swap(current, next);
  }
}

bool ComponentMatcher::matches(std::string_view input) const {
  switch (shape_) {
    case Shape::Anything:
      return true;
    case Shape::Exactly:
      return input == exact_;
    case Shape::Deterministic: {
      const Tables& t = *tables_;
      std::size_t state = 1;
      for (char c : input) {
        state = t.transitions[state * t.class_count + t.byte_class[static_cast<unsigned char>(c)]];
        if (state == 0) return false;
      }
      return t.accepting[state] != 0;
    }
    case Shape::Automaton:
      break;
  }
  return run(input);
}

}  // namespace vessel::url::pattern
