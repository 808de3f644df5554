#include "core/redaction_patterns.hpp"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace marlinth::core::detail {
namespace {

// RE2's \s and \S are ASCII only; these are the Unicode classes meant, so a
// value ends at a no-break or ideographic space as a reader would expect.
#define MARLINTH_SPACE "\\pZ\\t\\n\\v\\f\\r\\x{85}"

struct PatternSource {
  std::string_view name;
  const char* text;
  int group;
};

// The formats of the provider keys are the ones the services publish: fixed
// prefixes and lengths, so ordinary words do not match.
constexpr PatternSource kSources[kRedactionPatternCount] = {
    {"private_key_block",
     // Without its END marker the block runs to the end of the text: a key
     // cut short is still a key.
     "-----BEGIN [A-Z0-9 ]*PRIVATE KEY(?: BLOCK)?-----[\\s\\S]*?"
     "(?:-----END [A-Z0-9 ]*PRIVATE KEY(?: BLOCK)?-----|\\z)",
     0},
    {"authorization_header",
     "(?i)\\b(?:proxy-)?authorization[ \\t]*:[ \\t]*([^" MARLINTH_SPACE "'\"][^\\r\\n'\"]*)", 1},
    {"bearer_or_basic_token", "(?i)\\b(?:bearer|basic)[ \\t]+([A-Za-z0-9._~+/=-]{8,})", 1},
    {"url_password",
     "[a-zA-Z][a-zA-Z0-9+.-]*://[^" MARLINTH_SPACE ":/@]+:([^" MARLINTH_SPACE "@/]+)@", 1},
    {"ai_provider_key", "\\bsk-(?:ant-|proj-)?[A-Za-z0-9_-]{20,}", 0},
    {"github_token", "\\bgh[pousr]_[A-Za-z0-9]{30,}", 0},
    {"github_fine_grained_token", "\\bgithub_pat_[A-Za-z0-9_]{30,}", 0},
    {"gitlab_token", "\\bglpat-[A-Za-z0-9_-]{20,}", 0},
    {"slack_token", "\\bxox[baprs]-[A-Za-z0-9-]{10,}", 0},
    {"aws_access_key_id", "\\b(?:AKIA|ASIA)[A-Z0-9]{16}\\b", 0},
    {"google_api_key", "\\bAIza[A-Za-z0-9_-]{35}\\b", 0},
    {"npm_token", "\\bnpm_[A-Za-z0-9]{36}\\b", 0},
    {"stripe_live_key", "\\b(?:sk|rk|pk)_live_[A-Za-z0-9]{20,}", 0},
    // "eyJ" is how base64url begins a text that starts with {" and a letter.
    {"jwt", "\\beyJ[A-Za-z0-9_-]{8,}\\.eyJ[A-Za-z0-9_-]{8,}\\.[A-Za-z0-9_-]{8,}", 0},
    {"secret_assignment",
     "(?im)^[ \\t]*(?:export[ \\t]+)?(?:[A-Za-z0-9]*[_.-])*[A-Za-z0-9]*"
     "(?:key|secret|token|passw(?:or)?d|pwd|credentials?|auth)(?:[_.-][A-Za-z0-9_.-]*)?"
     "[ \\t]*[=:][ \\t]*(\"[^\"\\r\\n]*\"|'[^'\\r\\n]*'|[^" MARLINTH_SPACE "#]+)",
     1},
    {"secret_flag",
     "(?i)--?(?:password|passwd|secret|token|api-?key)(?:=|[ \\t]+)([^" MARLINTH_SPACE "]+)", 1},
    // curl's USER:PASSWORD after -u (or -U for a proxy), alone or last of a
    // run of short flags, or after --user. Only on a curl line: other tools
    // take USER:GROUP there ("docker run -u 1000:1000").
    {"curl_user_password",
     "(?i)\\bcurl\\b[^\\r\\n]*?[ \\t](?:-[A-Za-z]*u[ \\t]*|--(?:proxy-)?user[ \\t]+)['\"]?"
     "[^" MARLINTH_SPACE ":'\"]*:([^" MARLINTH_SPACE "'\"]+)",
     1},
    // The MySQL and MariaDB clients take the password joined to -p; "-p"
    // alone asks for it, and -P is the port.
    {"mysql_password_flag",
     "\\b(?:mysql|mariadb)[A-Za-z_-]*[^\\r\\n]*?[ \\t]-p"
     "('[^'\\r\\n]*'|\"[^\"\\r\\n]*\"|[^" MARLINTH_SPACE "]+)",
     1},
};

#undef MARLINTH_SPACE

// The patterns are fixed: one that does not compile is a fault of this
// build, found by the first test that redacts anything.
[[noreturn]] void broken_pattern(std::string_view name) {
  std::fprintf(stderr, "a redaction pattern compiles (%.*s)\n", static_cast<int>(name.size()),
               name.data());
  std::abort();
}

re2::RE2::Options pattern_options() {
  re2::RE2::Options options;
  options.set_log_errors(false);
  // The prescan's DFA runs over whole outputs of many megabytes; the default
  // budget would make it give up on long texts.
  options.set_max_mem(int64_t{64} << 20);
  return options;
}

RedactionPatterns compile() {
  static std::vector<std::unique_ptr<re2::RE2>> compiled;
  static re2::RE2::Set set(pattern_options(), re2::RE2::UNANCHORED);
  RedactionPatterns patterns{};
  for (size_t i = 0; i < kRedactionPatternCount; ++i) {
    const PatternSource& source = kSources[i];
    auto& regex = compiled.emplace_back(std::make_unique<re2::RE2>(source.text, pattern_options()));
    if (!regex->ok() || set.Add(source.text, nullptr) != static_cast<int>(i)) {
      broken_pattern(source.name);
    }
    patterns.list[i] = RedactionPattern{source.name, regex.get(), source.group};
  }
  if (!set.Compile()) broken_pattern("prescan");
  patterns.prescan = &set;
  return patterns;
}

}  // namespace

const RedactionPatterns& redaction_patterns() {
  static const RedactionPatterns patterns = compile();
  return patterns;
}

}  // namespace marlinth::core::detail
