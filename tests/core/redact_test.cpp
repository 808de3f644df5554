#include "core/redact.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "base/utf8.hpp"
#include "support/split_secrets.hpp"

namespace marlinth::core {
namespace {

using test_support::code_point;
using test_support::kIgnorables;
using test_support::kSplitSecrets;
using test_support::with;

std::string repeat(std::string_view unit, size_t times) {
  std::string out;
  for (size_t i = 0; i < times; ++i) out += unit;
  return out;
}

// Lines "line 1" to "line N", each ended by `line_end`.
std::string numbered_lines(size_t count, std::string_view line_end = "\n") {
  std::string out;
  for (size_t i = 1; i <= count; ++i) out += "line " + std::to_string(i) + std::string(line_end);
  return out;
}

TEST(TruncateOutput, KeepsTheLastLinesAndNamesTheRest) {
  struct Case {
    std::string name;
    std::string input;
    std::string expected;
  };
  const Case cases[] = {
      {"empty", "", ""},
      {"one line end", "\n", ""},
      {"final line end dropped", "a\nb\n", "a\nb"},
      {"crlf becomes lf", "a\r\nb\r\n", "a\nb"},
      {"lone cr kept", "a\rb", "a\rb"},
      {"exactly 200 lines", numbered_lines(200),
       numbered_lines(200).substr(0, numbered_lines(200).size() - 1)},
      {"250 lines", numbered_lines(250),
       "(50 earlier lines left out)\n" +
           numbered_lines(250).substr(numbered_lines(50).size(),
                                      numbered_lines(250).size() - numbered_lines(50).size() - 1)},
      {"250 crlf lines", numbered_lines(250, "\r\n"),
       "(50 earlier lines left out)\n" +
           numbered_lines(250).substr(numbered_lines(50).size(),
                                      numbered_lines(250).size() - numbered_lines(50).size() - 1)},
  };
  for (const auto& c : cases) EXPECT_EQ(truncate_output(c.input), c.expected) << c.name;
}

TEST(TruncateOutput, CutsCharactersOnTheirBoundaries) {
  // 10 lines, 20000 characters, two bytes each: the last 16000 characters
  // are 32000 bytes of whole characters and no notice.
  std::string text;
  for (int i = 0; i < 10; ++i) text += repeat("\xc3\xa9", 1999) + "\n";
  const std::string kept = truncate_output(text);
  EXPECT_TRUE(base::is_valid_utf8(kept));
  EXPECT_EQ(base::utf8_length(kept), kMaxOutputChars);
  EXPECT_TRUE(std::string_view(text).substr(0, text.size() - 1).ends_with(kept));

  // Lines dropped and characters cut: the notice stays whole in front.
  std::string long_lines;
  for (int i = 0; i < 300; ++i) long_lines += repeat("x", 99) + "\n";
  const std::string both = truncate_output(long_lines);
  EXPECT_TRUE(both.starts_with("(100 earlier lines left out)\n")) << both.substr(0, 40);
  EXPECT_EQ(both.size(),
            std::string_view("(100 earlier lines left out)\n").size() + kMaxOutputChars);
}

TEST(Redact, ReplacesEachKindOfSecret) {
  struct Case {
    std::string name;
    std::string input;
    std::string expected;
  };
  // Synthetic values shaped like each service's published format.
  const Case cases[] = {
      {"private key block",
       "before\n-----BEGIN RSA PRIVATE KEY-----\nMIIEow\nIBAAK\n-----END RSA PRIVATE "
       "KEY-----\nafter",
       "before\n[redacted]\nafter"},
      {"openssh key",
       "-----BEGIN OPENSSH PRIVATE KEY-----\nb3Blbn\n-----END OPENSSH PRIVATE KEY-----",
       "[redacted]"},
      {"key block without end", "ok\n-----BEGIN PRIVATE KEY-----\nMIIEvQ\nrest of it",
       "ok\n[redacted]"},
      {"public key kept", "-----BEGIN PUBLIC KEY-----\nMIIB\n-----END PUBLIC KEY-----",
       "-----BEGIN PUBLIC KEY-----\nMIIB\n-----END PUBLIC KEY-----"},
      {"authorization header", "Authorization: Digest username=x, realm=y\nnext",
       "Authorization: [redacted]\nnext"},
      {"proxy authorization up to quote", "'proxy-authorization: abc def' x",
       "'proxy-authorization: [redacted]' x"},
      {"header with bearer merges", "Authorization: Bearer abcdefgh12345678",
       "Authorization: [redacted]"},
      {"bearer alone", "curl -H x bearer abcDEF123456.~+/= end", "curl -H x bearer [redacted] end"},
      {"short bearer kept", "bearer abc", "bearer abc"},
      {"url password", "git clone https://me:s3cr%21t@example.com/r.git",
       "git clone https://me:[redacted]@example.com/r.git"},
      {"ai key", "key sk-ant-abcdefghijklmnopqrstu1234 ok", "key [redacted] ok"},
      {"ai project key", "sk-proj-ABCDEFGHIJKLMNOPQRST_-12", "[redacted]"},
      {"github classic", "ghp_abcdefghijklmnopqrstuvwxyz0123456789", "[redacted]"},
      {"github fine grained", "github_pat_11ABCDEFG0abcdefghijklmnopqrstuvwxyz_AB", "[redacted]"},
      {"gitlab", "glpat-abcdefghij0123456789", "[redacted]"},
      {"slack", "xoxb-1234567890-abcdef", "[redacted]"},
      {"aws long-term", "id AKIAIOSFODNN7EXAMPLE.", "id [redacted]."},
      {"aws temporary", "ASIAABCDEFGHIJKLMNOP", "[redacted]"},
      {"aws too long kept", "AKIAIOSFODNN7EXAMPLEX", "AKIAIOSFODNN7EXAMPLEX"},
      {"google", "AIzaSyA1234567890abcdefghijklmnopqrstuv", "[redacted]"},
      {"npm", "npm_abcdefghijklmnopqrstuvwxyz0123456789", "[redacted]"},
      {"stripe", "rk_live_abcdefghijklmnopqrstuvwx", "[redacted]"},
      {"stripe test kept", "sk_test_abcdefghijklmnopqrstuvwx", "sk_test_abcdefghijklmnopqrstuvwx"},
      {"jwt", "token eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0NTY3ODkwIn0.dozjgNryP4J3jVmNHl0w5N",
       "token [redacted]"},
      {"export quoted token", "export GITHUB_TOKEN=\"abc def\"", "export GITHUB_TOKEN=[redacted]"},
      {"single quoted secret", "  db.password: 'hunter2'", "  db.password: [redacted]"},
      {"bare value up to comment", "API_KEY=abc123 # note", "API_KEY=[redacted] # note"},
      {"marker kept", "password=[redacted]", "password=[redacted]"},
      {"flag joined", "mysql --password=hunter2 db", "mysql --password=[redacted] db"},
      {"flag spaced", "tool -token  abc123 x", "tool -token  [redacted] x"},
      {"api-key flag", "x --api-key=k1 --apikey k2", "x --api-key=[redacted] --apikey [redacted]"},
      {"value ends at unicode space", "x --secret=abc\u3000next",
       "x --secret=[redacted]\u3000next"},
      {"nothing to find", "make: Nothing to be done for 'all'.",
       "make: Nothing to be done for 'all'."},
  };
  for (const auto& c : cases) EXPECT_EQ(redact(c.input), c.expected) << c.name;
}

TEST(Redact, FindsSecretsOfClientCommandLines) {
  struct Case {
    std::string name;
    std::string input;
    std::string expected;
  };
  const Case cases[] = {
      {"curl user and password", "curl -u alice:hunter2 https://example.com",
       "curl -u alice:[redacted] https://example.com"},
      {"curl joined", "curl -ualice:hunter2 https://example.com",
       "curl -ualice:[redacted] https://example.com"},
      {"curl long option", "curl -s --user 'alice:hunter2' https://example.com",
       "curl -s --user 'alice:[redacted]' https://example.com"},
      {"curl among short flags", "curl -fsSu alice:hunter2 -o out https://example.com",
       "curl -fsSu alice:[redacted] -o out https://example.com"},
      {"curl token without user", "curl -u :tok123 https://example.com",
       "curl -u :[redacted] https://example.com"},
      {"curl user alone kept", "curl -u alice https://example.com",
       "curl -u alice https://example.com"},
      {"docker user and group kept", "docker run -u 1000:1000 image",
       "docker run -u 1000:1000 image"},
      {"mysql joined password", "mysql -uroot -pS3cret db", "mysql -uroot -p[redacted] db"},
      {"mysqldump quoted password", "mysqldump -h db -p'S3 cret' shop",
       "mysqldump -h db -p[redacted] shop"},
      {"mariadb password", "mariadb -pS3cret", "mariadb -p[redacted]"},
      {"mysql asks for the password", "mysql -u root -p shop", "mysql -u root -p shop"},
      {"mysql port kept", "mysql -P3306 -h db", "mysql -P3306 -h db"},
      {"other tool's -p kept", "mkdir -pv build", "mkdir -pv build"},
  };
  for (const auto& c : cases) EXPECT_EQ(redact(c.input), c.expected) << c.name;
}

// Characters that show nothing (zero-width spaces and joiners, the word
// joiner, the byte-order mark) put inside a secret do not hide it: the
// secret is found as if they were not there, and its marker takes them too.
TEST(Redact, InvisibleCharactersDoNotHideASecret) {
  struct Case {
    std::string name;
    std::string input;
    std::string expected;
  };
  const Case cases[] = {
      {"zero-width space in a token", "ghp_abcdefghijklmno\u200Bpqrstuvwxyz0123456789 ok",
       "[redacted] ok"},
      {"zero-width non-joiner in a key", "key sk-ant-abcdefghij\u200Cklmnopqrstu1234",
       "key [redacted]"},
      {"zero-width joiner in an aws id", "AKIAIOSF\u200DODNN7EXAMPLE", "[redacted]"},
      {"word joiner in a flag", "mysql --pass\u2060word=hunter2 db",
       "mysql --pass\u2060word=[redacted] db"},
      {"byte-order mark in a jwt",
       "eyJhbGciOiJIUzI1NiJ9.\uFEFFeyJzdWIiOiIxMjM0NTY3ODkwIn0.dozjgNryP4J3jVmNHl0w5N",
       "[redacted]"},
      {"several between characters", "glpat-\u200Babcdefghij\u200B\u200B0123456789\uFEFF end",
       "[redacted]\uFEFF end"},
      {"invisible around a secret kept", "\u200Bghp_abcdefghijklmnopqrstuvwxyz0123456789\u200B",
       "\u200B[redacted]\u200B"},
      {"invisible text without secrets kept", "a\u200Bb\uFEFFc\u2060", "a\u200Bb\uFEFFc\u2060"},
      {"visible characters of the same first bytes between",
       "\u2014 ghp_abcdefghijklmno\u200Bpqrstuvwxyz0123456789 \uFF01\u2014\uFEFF\uFF01",
       "\u2014 [redacted] \uFF01\u2014\uFEFF\uFF01"},
      {"other text kept", "\u00e9t\u00e9 \u200B caf\u00e9 --token=t\u200Bk \u3000x",
       "\u00e9t\u00e9 \u200B caf\u00e9 --token=[redacted] \u3000x"},
  };
  for (const auto& c : cases) EXPECT_EQ(redact(c.input), c.expected) << c.name;
}

TEST(Redact, NoDefaultIgnorableCharacterHidesASecret) {
  for (const char32_t ignorable : kIgnorables) {
    for (const auto& secret : kSplitSecrets) {
      EXPECT_EQ(redact(with(secret.input, ignorable)), with(secret.expected, ignorable))
          << secret.kind << " split by " << code_point(ignorable);
    }
  }
}

// The neighbours of ignorable characters are seen, and end a secret as any
// visible character does.
TEST(Redact, VisibleCharactersStillSplitASecret) {
  for (const char32_t visible : {U'\u00AC', U'\u00AE', U'\u034E', U'\u1161', U'\u180A', U'\u2010',
                                 U'\u2070', U'\u3165', U'\uFE10', U'\uFFFD', U'\U000E1000'}) {
    const std::string token = with("ghp_abcdefghijklmno{}pqrstuvwxyz0123456789", visible);
    EXPECT_EQ(redact(token), token) << code_point(visible);
  }
}

TEST(Redact, MergesTouchingFindsAndLeavesMarkersAlone) {
  // Two keys with nothing between them: touching spans, one marker.
  EXPECT_EQ(redact("AKIAIOSFODNN7EXAMPLE sk-abcdefghijklmnopqrstuvwx"), "[redacted] [redacted]");
  const std::string touching = "https://u:pw@h/ --token=ghp_abcdefghijklmnopqrstuvwxyz0123456789";
  EXPECT_EQ(redact(touching), "https://u:[redacted]@h/ --token=[redacted]");
  const std::string once = redact("export TOKEN=\"x y\"\nAuthorization: Bearer abcdefgh12345678");
  EXPECT_EQ(once, "export TOKEN=[redacted]\nAuthorization: [redacted]");
  EXPECT_EQ(redact(once), once);
}

TEST(Redact, KeyBlockBeyondTheKeptLinesIsStillRedacted) {
  std::string output = "-----BEGIN EC PRIVATE KEY-----\n";
  for (int i = 0; i < 300; ++i) output += "MHcCAQEEIIBase64LineOfTheKey" + std::to_string(i) + "\n";
  output += "-----END EC PRIVATE KEY-----\ndone\n";
  EXPECT_EQ(command_output_text(output), "[redacted]\ndone");
  EXPECT_EQ(command_result_text(std::nullopt, output),
            "Exit code: unknown\nOutput:\n[redacted]\ndone");
  EXPECT_EQ(command_result_text(-2, "ok\n"), "Exit code: -2\nOutput:\nok");
  EXPECT_EQ(command_result_text(0, ""), "Exit code: 0\nOutput:\n");
}

// Long outputs are searched a few kilobytes of whole lines at a time: a
// secret lands on either side of every cut, and on lines longer than a block,
// and is found as it is alone.
TEST(Redact, FindsSecretsWhereverLongOutputIsCut) {
  const std::string secrets[] = {
      "Authorization: Bearer abcdefgh12345678",
      "export API_TOKEN='x y'",
      "--password hunter2",
      "https://me:pw@example.com/",
      "ghp_abcdefghijklmnopqrstuvwxyz0123456789",
      "-----BEGIN RSA PRIVATE KEY-----\nMIIE\n-----END RSA PRIVATE KEY-----"};
  for (const size_t filler : {0u, 37u, 1000u, 5000u}) {
    std::string output;
    std::string expected;
    for (int line = 0; output.size() < 40000; ++line) {
      const std::string& secret = secrets[static_cast<size_t>(line) % std::size(secrets)];
      const std::string padding = repeat("x", filler + static_cast<size_t>(line) % 13) + "\n";
      output += padding + secret + "\n";
      expected += padding + redact(secret) + "\n";
    }
    EXPECT_EQ(redact(output), expected) << filler;
  }
}

}  // namespace
}  // namespace marlinth::core
