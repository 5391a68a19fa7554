// Constructing a URL pattern from a constructor string and matching URLs:
// https://urlpattern.spec.whatwg.org/#constructor-string-parsing and
// https://urlpattern.spec.whatwg.org/#urlpattern-create
#include "vessel/urlpattern.h"

#include <array>
#include <charconv>

#include "urlpattern_parts.h"

#include <talvo_text/expected.h>

using talvo::text::pass_error;

namespace vessel::url {
namespace {

using pattern::ComponentMatcher;
using pattern::Result;
using pattern::Token;
using pattern::TokenType;

// The order matters: a Field indexes PatternInit directly, and the parser's State takes its first
// eight values from here, with Hash as the last one that has a field.
enum Field : std::uint8_t { Protocol, Username, Password, Hostname, Port, Pathname, Search, Hash };

// A URLPatternInit with its baseURL taken out: each field may be absent.
using PatternInit = std::array<std::optional<std::string>, 8>;

constexpr std::array<std::string_view, 6> kSpecialSchemes = {"ftp",   "file", "http",
                                                             "https", "ws",   "wss"};

// Empty for "file" and for any text that is not a special scheme. The argument is compared as
// literal text, so a protocol pattern such as "http{s}?" has no default port here.
std::string_view default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return "80";
  if (scheme == "https" || scheme == "wss") return "443";
  if (scheme == "ftp") return "21";
  return {};
}

// Both members come from the same parsed parts: the pattern text is generated back from them
// rather than kept as it was given.
struct CompiledComponent {
  std::string pattern;
  ComponentMatcher matcher;
};

// compile a component
Result<CompiledComponent> compile_component(std::string_view input,
                                            pattern::EncodingCallback encode,
                                            const pattern::Options& options) {
  // The encoding callback is handed to the parser, so the matcher and the generated text are both
  // built from what it returns. A failure in parsing or building is passed on unchanged.
  auto parts = pattern::parse_pattern_string(input, options, encode);
  if (!parts) return pass_error(parts);
  auto matcher = ComponentMatcher::build(*parts, options);
  if (!matcher) return pass_error(matcher);
  return CompiledComponent{pattern::generate_pattern_string(*parts, options), std::move(*matcher)};
}

// Runs the scheme names through the matcher as input instead of inspecting the pattern, so
// "http{s}?" counts as special. One match is enough, even if the pattern also matches schemes that
// are not special.
bool matches_special_scheme(const ComponentMatcher& protocol) {
  for (std::string_view scheme : kSpecialSchemes) {
    if (protocol.matches(scheme)) return true;
  }
  return false;
}

// The constructor string parser, its states named after the components.
class ConstructorStringParser {
 public:
  // Keeps only a view, so the text has to outlive the parser.
  explicit ConstructorStringParser(std::string_view input) : input_(input) {}

  // Good for one call per object: it moves result_ out and leaves the token position and state
  // where the parse ended.
  Result<PatternInit> run();

 private:
  // The states that read a component share its field's number.
  enum class State : std::uint8_t {
    Protocol = Field::Protocol,
    Username = Field::Username,
    Password = Field::Password,
    Hostname = Field::Hostname,
    Port = Field::Port,
    Pathname = Field::Pathname,
    Search = Field::Search,
    Hash = Field::Hash,
    Init,
    Authority,
    Done,
  };

  // Init, Authority and Done are numbered above Hash and own no field, so leaving one of them
  // stores no text.
  static std::optional<Field> field_of(State state) {
    if (state > State::Hash) return std::nullopt;
    return static_cast<Field>(state);
  }

  // Stores the text of the state being left, then starts the next component `skip` tokens further
  // on, which drops delimiters such as '?' or "://".
  void change_state(State new_state, std::size_t skip);
  // The increment is zeroed because the loop in run() still adds it after a rewind; with 1 the
  // first token of the component would be missed on the second reading.
  void rewind() {
    token_index_ = component_start_;
    token_increment_ = 0;
  }
  void rewind_and_set_state(State state) {
    rewind();
    state_ = state;
  }
  // Lookahead can point past the end, and the last token then stands in for the missing one, so
  // callers need no bounds check. The token list must not be empty.
  const Token& safe_token(std::size_t index) const {
    return index < tokens_.size() ? tokens_[index] : tokens_.back();
  }
  // Equal text is not enough: a token of any other type is pattern syntax and must not split the
  // string into components. An escaped character does count as a delimiter here.
  bool is_non_special_pattern_char(std::size_t index, std::string_view value) const {
    const Token& token = safe_token(index);
    return token.value == value &&
           (token.type == TokenType::Char || token.type == TokenType::EscapedChar ||
            token.type == TokenType::InvalidChar);
  }
  // The password and port tests below ask the same question about ':'; the state that calls them
  // decides what the colon means.
  bool is_protocol_suffix() const { return is_non_special_pattern_char(token_index_, ":"); }
  // Looks at the two tokens after the current one, so it is meant to be asked while standing on
  // the scheme's ':'.
  bool next_is_authority_slashes() const {
    return is_non_special_pattern_char(token_index_ + 1, "/") &&
           is_non_special_pattern_char(token_index_ + 2, "/");
  }
  bool is_identity_terminator() const { return is_non_special_pattern_char(token_index_, "@"); }
  bool is_password_prefix() const { return is_non_special_pattern_char(token_index_, ":"); }
  bool is_port_prefix() const { return is_non_special_pattern_char(token_index_, ":"); }
  bool is_pathname_start() const { return is_non_special_pattern_char(token_index_, "/"); }
  bool is_search_prefix() const;
  bool is_hash_prefix() const { return is_non_special_pattern_char(token_index_, "#"); }
  // Indexes the tokens directly, relying on the loop condition in run() to keep token_index_ in
  // range.
  bool is_group_open() const { return tokens_[token_index_].type == TokenType::Open; }
  bool is_group_close() const { return tokens_[token_index_].type == TokenType::Close; }
  bool is_ipv6_open() const { return is_non_special_pattern_char(token_index_, "["); }
  bool is_ipv6_close() const { return is_non_special_pattern_char(token_index_, "]"); }
  std::string make_component_string() const {
    const std::size_t start = safe_token(component_start_).index;
    return std::string(input_.substr(start, tokens_[token_index_].index - start));
  }
  // Returns an error message, or nullopt on success; the answer itself goes into
  // protocol_matches_special_scheme_.
  std::optional<std::string> compute_protocol_matches_special_scheme();

  std::string_view input_;
  std::vector<Token> tokens_;
  PatternInit result_;
  // An index into tokens_, not an offset into the input.
  std::size_t component_start_ = 0;
  std::size_t token_index_ = 0;
  // Reset to 1 on each pass of the loop; a rewind or state change sets it to 0 so that the new
  // state sees the current token.
  std::size_t token_increment_ = 1;
  std::size_t group_depth_ = 0;
  // Above zero inside '[' and ']', where a ':' belongs to the address and does not start the port.
  std::size_t hostname_ipv6_bracket_depth_ = 0;
  // Set on reaching the scheme's ':'; it decides whether an authority may follow without slashes
  // and whether a skipped pathname becomes "/" or "".
  bool protocol_matches_special_scheme_ = false;
  State state_ = State::Init;
};

// A '?' is ambiguous, being either the start of the search or a modifier that makes the preceding
// part optional. In "/a?b" it follows a plain character and starts the search; in "/:id?" it
// follows a name and belongs to it. At the very start there is nothing to modify.
bool ConstructorStringParser::is_search_prefix() const {
  if (is_non_special_pattern_char(token_index_, "?")) return true;
  if (tokens_[token_index_].value != "?") return false;
  if (token_index_ == 0) return true;
  // After a name, regexp, group or wildcard a '?' is its modifier.
  const TokenType previous = safe_token(token_index_ - 1).type;
  return previous != TokenType::Name && previous != TokenType::Regexp &&
         previous != TokenType::Close && previous != TokenType::Asterisk;
}

// The text has to be stored first, while state_, component_start_ and token_index_ still describe
// the component being left.
void ConstructorStringParser::change_state(State new_state, std::size_t skip) {
  if (auto field = field_of(state_)) result_[*field] = make_component_string();
  if (state_ != State::Init && new_state != State::Done) {
    const auto in = [](State s, std::initializer_list<State> states) {
      return std::find(states.begin(), states.end(), s) != states.end();
    };
    // A scheme that is not special and has no slashes goes from Protocol straight to Pathname; its
    // hostname becomes "" here, which also makes run() set an empty port.
    if (in(state_, {State::Protocol, State::Authority, State::Username, State::Password}) &&
        in(new_state, {State::Port, State::Pathname, State::Search, State::Hash}) &&
        !result_[Hostname]) {
      result_[Hostname] = "";
    }
    if (in(state_, {State::Protocol, State::Authority, State::Username, State::Password,
                    State::Hostname, State::Port}) &&
        in(new_state, {State::Search, State::Hash}) && !result_[Pathname]) {
      result_[Pathname] = protocol_matches_special_scheme_ ? "/" : "";
    }
    if (in(state_, {State::Protocol, State::Authority, State::Username, State::Password,
                    State::Hostname, State::Port, State::Pathname}) &&
        new_state == State::Hash && !result_[Search]) {
      result_[Search] = "";
    }
  }
  state_ = new_state;
  token_index_ += skip;
  component_start_ = token_index_;
  token_increment_ = 0;
}

// Call it on the scheme's ':' and before change_state, since it reads the text from
// component_start_ up to the current token. The matcher built here is dropped after the check.
std::optional<std::string> ConstructorStringParser::compute_protocol_matches_special_scheme() {
  auto protocol = compile_component(make_component_string(), pattern::canonicalize_protocol,
                                    pattern::kDefaultOptions);
  if (!protocol) return protocol.error();
  protocol_matches_special_scheme_ = matches_special_scheme(protocol->matcher);
  return std::nullopt;
}

Result<PatternInit> ConstructorStringParser::run() {
  auto tokens = pattern::tokenize(input_, pattern::TokenizePolicy::Lenient);
  if (!tokens) return pass_error(tokens);
  tokens_ = std::move(*tokens);
  while (token_index_ < tokens_.size()) {
    token_increment_ = 1;
    // Tested before the group handling, so that a group left open cannot carry the loop past the
    // end token.
    if (tokens_[token_index_].type == TokenType::End) {
      if (state_ == State::Init) {
        // No scheme: the text is relative to the base URL.
        rewind();
        // The state is still Init here, so change_state fills in no defaults: for "#x" the
        // pathname and search stay absent and process_init can take them from the base URL.
        if (is_hash_prefix())
          change_state(State::Hash, 1);
        else if (is_search_prefix())
          change_state(State::Search, 1);
        else
          change_state(State::Pathname, 0);
        token_index_ += token_increment_;
        continue;
      }
      if (state_ == State::Authority) {
        // "scheme://host" with no userinfo: read it again as the hostname.
        rewind_and_set_state(State::Hostname);
        token_index_ += token_increment_;
        continue;
      }
      // Moving to Done is what stores the text of the last component.
      change_state(State::Done, 0);
      break;
    }
    // Tokens inside braces never reach the switch, so a delimiter in a group does not end a
    // component. Depth is counted so that only the outermost closing brace resumes normal reading.
    if (is_group_open()) {
      ++group_depth_;
      token_index_ += token_increment_;
      continue;
    }
    if (group_depth_ > 0) {
      if (!is_group_close()) {
        token_index_ += token_increment_;
        continue;
      }
      --group_depth_;
    }
    switch (state_) {
      case State::Init:
        if (is_protocol_suffix()) rewind_and_set_state(State::Protocol);
        break;
      case State::Protocol:
        if (is_protocol_suffix()) {
          if (auto error = compute_protocol_matches_special_scheme())
            return std::unexpected(*error);
          // Three tokens are skipped for "://" and one for a lone ':'. A special scheme expects an
          // authority even without the slashes; any other scheme then continues with its path.
          State next_state = State::Pathname;
          std::size_t skip = 1;
          if (next_is_authority_slashes()) {
            next_state = State::Authority;
            skip = 3;
          } else if (protocol_matches_special_scheme_) {
            next_state = State::Authority;
          }
          change_state(next_state, skip);
        }
        break;
      case State::Authority:
        // This state only scans ahead: an '@' before the path, search or hash means that
        // credentials come first. Either way the reading restarts at the first token after the
        // scheme's delimiters.
        if (is_identity_terminator())
          rewind_and_set_state(State::Username);
        else if (is_pathname_start() || is_search_prefix() || is_hash_prefix())
          rewind_and_set_state(State::Hostname);
        break;
      case State::Username:
        // When '@' comes without a ':' before it, the password stays absent and ends up as a
        // wildcard.
        if (is_password_prefix())
          change_state(State::Password, 1);
        else if (is_identity_terminator())
          change_state(State::Hostname, 1);
        break;
      case State::Password:
        if (is_identity_terminator()) change_state(State::Hostname, 1);
        break;
      case State::Hostname:
        // In "[::1]:80" only the last ':' is met at depth 0, so the port is "80" and the address
        // stays whole. The '/' is kept as part of the pathname, hence a skip of 0, while ':', '?'
        // and '#' are dropped.
        if (is_ipv6_open())
          ++hostname_ipv6_bracket_depth_;
        else if (is_ipv6_close())
          --hostname_ipv6_bracket_depth_;
        else if (is_port_prefix() && hostname_ipv6_bracket_depth_ == 0)
          change_state(State::Port, 1);
        else if (is_pathname_start())
          change_state(State::Pathname, 0);
        else if (is_search_prefix())
          change_state(State::Search, 1);
        else if (is_hash_prefix())
          change_state(State::Hash, 1);
        break;
      case State::Port:
        if (is_pathname_start())
          change_state(State::Pathname, 0);
        else if (is_search_prefix())
          change_state(State::Search, 1);
        else if (is_hash_prefix())
          change_state(State::Hash, 1);
        break;
      case State::Pathname:
        if (is_search_prefix())
          change_state(State::Search, 1);
        else if (is_hash_prefix())
          change_state(State::Hash, 1);
        break;
      case State::Search:
        // A further '?' is ordinary search text; only '#' ends this component.
        if (is_hash_prefix()) change_state(State::Hash, 1);
        break;
      case State::Hash:
      case State::Done:
        break;
    }
    token_index_ += token_increment_;
  }
  // A host given without a port means the default port, not any port.
  if (result_[Hostname] && !result_[Port]) result_[Port] = "";
  return std::move(result_);
}

// An escaped slash "\/" and a group that opens with one, "{/", count as absolute too, because the
// input is pattern text and not a plain path.
bool is_absolute_pathname(std::string_view input) {
  if (input.empty()) return false;
  if (input[0] == '/') return true;
  if (input.size() < 2) return false;
  return (input[0] == '\\' || input[0] == '{') && input[1] == '/';
}

// process a URLPatternInit, for the type "pattern": the base URL fills in the
// components before the first one given; none of its text is pattern syntax.
Result<PatternInit> process_init(const PatternInit& init, std::optional<std::string_view> base) {
  PatternInit result;
  std::optional<Url> base_url;
  if (base) {
    base_url = parse(*base);
    if (!base_url) return std::unexpected("invalid base URL: " + std::string(*base));
    const auto given = [&](std::initializer_list<Field> fields) {
      for (Field field : fields) {
        if (init[field]) return true;
      }
      return false;
    };
    // Base text is escaped so that characters with a meaning in patterns match literally. The port
    // below consists of digits and needs no escaping.
    if (!given({Protocol})) result[Protocol] = pattern::escape_pattern_string(base_url->scheme());
    if (!given({Protocol, Hostname})) {
      result[Hostname] = pattern::escape_pattern_string(base_url->hostname());
    }
    if (!given({Protocol, Hostname, Port})) result[Port] = base_url->port();
    if (!given({Protocol, Hostname, Port, Pathname})) {
      result[Pathname] = pattern::escape_pattern_string(base_url->pathname());
    }
    // A base without a query or fragment yields "", which demands an empty component; leaving the
    // field absent would accept any.
    if (!given({Protocol, Hostname, Port, Pathname, Search})) {
      result[Search] = pattern::escape_pattern_string(base_url->query().value_or(""));
    }
    if (!given({Protocol, Hostname, Port, Pathname, Search, Hash})) {
      result[Hash] = pattern::escape_pattern_string(base_url->fragment().value_or(""));
    }
  }
  if (init[Protocol]) {
    std::string_view protocol = *init[Protocol];
    if (protocol.ends_with(':')) protocol.remove_suffix(1);
    result[Protocol] = std::string(protocol);
  }
  for (Field field : {Username, Password, Hostname, Port}) {
    if (init[field]) result[field] = init[field];
  }
  if (init[Pathname]) {
    result[Pathname] = init[Pathname];
    // Only a base with a hierarchical path has a directory to resolve against; otherwise the
    // pathname stays as given.
    if (base_url && !base_url->has_opaque_path() && !is_absolute_pathname(*result[Pathname])) {
      // Relative to the base URL's directory.
      const std::string base_path = pattern::escape_pattern_string(base_url->pathname());
      // The base path is kept up to and including its last '/': base "/a/b" with "c" gives "/a/c",
      // and an empty pathname gives "/a/". Only the base part is escaped, so the given text keeps
      // its pattern syntax.
      const std::size_t slash = base_path.rfind('/');
      if (slash != std::string::npos)
        result[Pathname] = base_path.substr(0, slash + 1) + *init[Pathname];
    }
  }
  for (auto [field, lead] : {std::pair{Search, '?'}, std::pair{Hash, '#'}}) {
    if (!init[field]) continue;
    std::string_view value = *init[field];
    if (value.starts_with(lead)) value.remove_prefix(1);
    result[field] = std::string(value);
  }
  return result;
}

// Accepts the bracket plain, escaped, or as the first character of a group; compile() uses the
// answer to pick the hostname's encoding callback.
bool is_ipv6_hostname_pattern(std::string_view input) {
  if (input.size() < 2) return false;
  return input[0] == '[' || ((input[0] == '{' || input[0] == '\\') && input[1] == '[');
}

}  // namespace

class PatternCompiler {
 public:
  static Result<UrlPattern> compile(std::string_view constructor_string,
                                    std::optional<std::string_view> base);

 private:
  // Returns the error message, or nullopt on success. On failure the component is left untouched,
  // so its matcher must not be used.
  static std::optional<std::string> compile_into(UrlPattern::Component& component,
                                                 std::string_view input,
                                                 pattern::EncodingCallback encode,
                                                 const pattern::Options& options) {
    auto compiled = compile_component(input, encode, options);
    if (!compiled) return compiled.error();
    component.pattern = std::move(compiled->pattern);
    // The matcher is const behind a shared pointer, so copying that pointer shares one compiled
    // matcher.
    component.matcher = std::make_shared<const ComponentMatcher>(std::move(compiled->matcher));
    return std::nullopt;
  }
};

Result<UrlPattern> PatternCompiler::compile(std::string_view constructor_string,
                                            std::optional<std::string_view> base) {
  auto init = ConstructorStringParser(constructor_string).run();
  if (!init) return pass_error(init);
  // Without a base nothing could supply the scheme, so a relative string such as "/a" is refused
  // here.
  if (!base && !(*init)[Protocol]) {
    return std::unexpected("a pattern without a scheme needs a base URL: " +
                           std::string(constructor_string));
  }
  auto processed = process_init(*init, base);
  if (!processed) return pass_error(processed);
  PatternInit& fields = *processed;
  // Whatever neither the string nor the base determined matches anything. From here on each field
  // holds a value, which the dereferences below rely on.
  for (std::optional<std::string>& field : fields) {
    if (!field) field = "*";
  }
  // Parsed URLs carry no port when it is their scheme's default, so "https" with port "443" has to
  // become an empty port to match them. The emptiness check keeps schemes without a default port
  // out of the comparison.
  if (!default_port(*fields[Protocol]).empty() &&
      *fields[Port] == default_port(*fields[Protocol])) {
    fields[Port] = "";
  }

  UrlPattern result;
  std::optional<std::string> error;
  // Once a step has failed the later ones do nothing, so the first error is the one reported.
  const auto step = [&](UrlPattern::Component& component, Field field,
                        pattern::EncodingCallback encode, const pattern::Options& options) {
    if (!error) error = compile_into(component, *fields[field], encode, options);
  };
  step(result.protocol_, Protocol, pattern::canonicalize_protocol, pattern::kDefaultOptions);
  step(result.username_, Username, pattern::canonicalize_username, pattern::kDefaultOptions);
  step(result.password_, Password, pattern::canonicalize_password, pattern::kDefaultOptions);
  step(result.hostname_, Hostname,
       is_ipv6_hostname_pattern(*fields[Hostname]) ? pattern::canonicalize_ipv6_hostname
                                                   : pattern::canonicalize_hostname,
       pattern::kHostnameOptions);
  step(result.port_, Port, pattern::canonicalize_port, pattern::kDefaultOptions);
  // This return has to come before the next check, which dereferences the protocol's matcher;
  // after a failed step that matcher may not have been set.
  if (error) return std::unexpected(*error);
  // A special scheme has a hierarchical path; any other an opaque one.
  if (matches_special_scheme(*result.protocol_.matcher)) {
    step(result.pathname_, Pathname, pattern::canonicalize_pathname, pattern::kPathnameOptions);
  } else {
    step(result.pathname_, Pathname, pattern::canonicalize_opaque_pathname,
         pattern::kDefaultOptions);
  }
  step(result.search_, Search, pattern::canonicalize_search, pattern::kDefaultOptions);
  step(result.hash_, Hash, pattern::canonicalize_hash, pattern::kDefaultOptions);
  if (error) return std::unexpected(*error);
  return result;
}

std::expected<UrlPattern, std::string> UrlPattern::compile(std::string_view constructor_string,
                                                           std::optional<std::string_view> base) {
  return PatternCompiler::compile(constructor_string, base);
}

bool UrlPattern::test(const Url& url) const {
  // Cheapest and most telling first; a component that is a lone wildcard
  // never builds its text.
  if (!protocol_.matcher->matches(url.scheme()) || !hostname_.matcher->matches(url.hostname())) {
    return false;
  }
  // Five digits are enough for 65535, the largest port. A URL without a port leaves the view empty
  // and so matches an empty port pattern.
  char port_digits[5];
  std::string_view port;
  if (url.port_number()) {
    port = {port_digits,
            std::to_chars(port_digits, port_digits + sizeof port_digits, *url.port_number()).ptr};
  }
  // A missing query or fragment is compared as empty text, the same as one that is present but
  // empty.
  return port_.matcher->matches(port) && username_.matcher->matches(url.username()) &&
         password_.matcher->matches(url.password()) &&
         (pathname_.matcher->matches_anything() || pathname_.matcher->matches(url.pathname())) &&
         search_.matcher->matches(url.query().value_or("")) &&
         hash_.matcher->matches(url.fragment().value_or(""));
}

// A base or input that does not parse counts as no match and is not reported as an error. The
// input is resolved against the base first, so the pattern sees a complete URL.
bool UrlPattern::test(std::string_view input, std::optional<std::string_view> base) const {
  std::optional<Url> base_url;
  if (base) {
    base_url = parse(*base);
    if (!base_url) return false;
  }
  auto url = parse(input, base_url ? &*base_url : nullptr);
  return url && test(*url);
}

}  // namespace vessel::url
