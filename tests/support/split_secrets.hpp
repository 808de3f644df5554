#pragma once
// Secrets split by characters a reader does not see, for the tests of
// redaction: in core's redaction itself and in every text the MCP server
// gives an agent.
//
//   for (const char32_t ignorable : kIgnorables)
//     for (const auto& secret : kSplitSecrets)
//       EXPECT_EQ(redact(with(secret.input, ignorable)), with(secret.expected, ignorable));

#include <fmt/format.h>

#include <string>
#include <string_view>

#include "base/utf8.hpp"

namespace marlinth::test_support {

// Characters of Unicode's Default_Ignorable_Code_Point property, which a
// terminal shows as nothing or as blank: one of each range and both ends of
// the longer ones, the reserved ones too, since a later Unicode may assign them.
inline constexpr char32_t kIgnorables[] = {
    0x00AD, 0x034F,  0x061C,  0x115F,  0x1160,  0x17B4,  0x180B,  0x180E,  0x180F,  0x200B,  0x200E,
    0x202A, 0x202E,  0x2060,  0x2065,  0x206F,  0x3164,  0xFE00,  0xFE0F,  0xFEFF,  0xFFA0,  0xFFF0,
    0xFFF8, 0x1BCA0, 0x1D173, 0x1D17A, 0xE0000, 0xE0001, 0xE0041, 0xE0100, 0xE01EF, 0xE0FFF,
};

// Each kind of secret redaction knows, with "{}" where a character goes
// inside it, and what redaction gives: the character splits the secret's
// value or the word that marks it, so no pattern finds the secret unless it
// skips the character.
struct SplitSecret {
  std::string_view kind;
  std::string_view input;
  std::string_view expected;
};
inline constexpr SplitSecret kSplitSecrets[] = {
    {"private key block",
     "-----BEGIN RSA PRIV{}ATE KEY-----\nMIIEow\n-----END RSA PRIVATE KEY-----", "[redacted]"},
    {"authorization header", "Authori{}zation: Digest username=x", "Authori{}zation: [redacted]"},
    {"bearer token", "x bearer abcdEF1{}23456 end", "x bearer [redacted] end"},
    {"url password", "https://me:s3c{}ret@example.com/", "https://me:[redacted]@example.com/"},
    {"ai provider key", "key sk-ant-abcdefghij{}klmnopqrstu1234", "key [redacted]"},
    {"github token", "ghp_abcdefghijklmno{}pqrstuvwxyz0123456789", "[redacted]"},
    {"github fine-grained token", "github_pat_11ABCDEFG0abc{}defghijklmnopqrstuvwxyz_AB",
     "[redacted]"},
    {"gitlab token", "glpat-abcdefghij{}0123456789", "[redacted]"},
    {"slack token", "xoxb-12345{}67890-abcdef", "[redacted]"},
    {"aws access key id", "AKIAIOSF{}ODNN7EXAMPLE", "[redacted]"},
    {"google api key", "AIzaSyA1234567890abcdefgh{}ijklmnopqrstuv", "[redacted]"},
    {"npm token", "npm_abcdefghijklmnop{}qrstuvwxyz0123456789", "[redacted]"},
    {"stripe live key", "rk_live_abcdefghijk{}lmnopqrstuvwx", "[redacted]"},
    {"jwt", "token eyJhbG{}ciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0NTY3ODkwIn0.dozjgNryP4J3jVmNHl0w5N",
     "token [redacted]"},
    {"secret assignment", "export GITHUB_TOK{}EN=\"abc def\"", "export GITHUB_TOK{}EN=[redacted]"},
    {"secret flag", "mysql --pass{}word=hunter2 db", "mysql --pass{}word=[redacted] db"},
    {"curl password", "cu{}rl -u alice:hunter2 https://example.com",
     "cu{}rl -u alice:[redacted] https://example.com"},
    {"mysql password", "mys{}ql -uroot -pS3cret db", "mys{}ql -uroot -p[redacted] db"},
};

// `text` with every "{}" replaced by the character `inside`.
inline std::string with(std::string_view text, char32_t inside) {
  std::string out;
  for (size_t pos = 0;;) {
    const size_t hole = text.find("{}", pos);
    out.append(text.substr(pos, hole - pos));
    if (hole == std::string_view::npos) return out;
    base::append_utf8(out, inside);
    pos = hole + 2;
  }
}

// "U+00AD", for a failure's message.
inline std::string code_point(char32_t cp) {
  return fmt::format("U+{:04X}", static_cast<uint32_t>(cp));
}

}  // namespace marlinth::test_support
