// Converting foreign theme files, each reader beside a floor measured in the
// same run on the same bytes: parsing with our TOML parser (Alacritty), one
// RE2 pass of the iTerm2 entry pattern (iTerm2), one brace scan (Windows
// Terminal) and splitting into lines (Ghostty, kitty).
//
// Goals: each reader within 2x its floor on the worst-case texts (many keys,
// long lines); each linear, its time per byte at 1 MiB within 1.2x of that at
// 100 KiB (compare the /102400 and /1048576 rows' bytes_per_second). The
// corpus row converts every theme of npm's alacritty-themes collection
// (scripts/install-deps) when it is there.
#include <benchmark/benchmark.h>
#include <re2/re2.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "config/themes/foreign_colors.hpp"
#include "config/themes/foreign_text.hpp"
#include "config/themes/theme_import.hpp"
#include "toml/parser.hpp"

namespace {

namespace fs = std::filesystem;
using namespace marlinth;

// Whole entries are added until the text reaches the size, so it can overshoot by part of an
// entry. Names cycle through Ansi 0 to 15, so later entries repeat earlier keys; the red value
// varies, as in 0.5 for n = 5 and 0.996 for n = 996.
std::string iterm2_text(size_t size) {
  std::string text = "<?xml version=\"1.0\"?>\n<plist version=\"1.0\">\n<dict>\n";
  for (size_t n = 0; text.size() < size; ++n) {
    text += fmt::format(
        "<key>Ansi {} Color</key>\n<dict>\n<key>Red Component</key>\n<real>0.{}</real>\n"
        "<key>Green Component</key>\n<real>0.5</real>\n<key>Blue Component</key>\n"
        "<real>0.25</real>\n</dict>\n",
        n % 16, n % 997);
  }
  return text;
}

// One object holds the whole text: each round adds a fresh keyN and another duplicate background.
std::string windows_terminal_text(size_t size) {
  std::string text = "{\n  \"schemes\": [\n    {\n      \"name\": \"Bench\",\n";
  for (size_t n = 0; text.size() < size; ++n) {
    // The mask keeps the colour at six hex digits: n = 255 gives #0000ff.
    text += fmt::format("      \"key{}\": \"#{:06x}\", \"background\": \"#101010\",\n", n,
                        n & 0xffffff);
  }
  // The last entry carries no comma, and its closing lines come on top of the requested size.
  return text + "      \"foreground\": \"#eeeeee\"\n    }\n  ]\n}\n";
}

// Every generated key is distinct, because TOML forbids defining a key twice in one table.
std::string alacritty_text(size_t size) {
  std::string text = "[colors.primary]\nforeground = '#eeeeee'\nbackground = '#101010'\n";
  text += "[colors.normal]\n";
  for (size_t n = 0; text.size() < size; ++n) {
    // Comment padding runs from 0 to 63 characters, so line lengths vary.
    text += fmt::format("extra{} = \"#{:06x}\" # a long comment {}\n", n, n & 0xffffff,
                        std::string(n % 64, 'x'));
  }
  return text;
}

// Each round writes a palette entry, a repeated background and a comment padded with up to 199
// characters, which supplies the long lines.
std::string ghostty_text(size_t size) {
  std::string text = "# Bench\n";
  for (size_t n = 0; text.size() < size; ++n) {
    text += fmt::format("palette = {}=#{:06x}\nbackground = #101010\n# {}\n", n % 16, n & 0xffffff,
                        std::string(n % 200, 'x'));
  }
  return text;
}

// The same mix as the Ghostty text, but with a space between key and value and the index joined to
// the key, as in color3.
std::string kitty_text(size_t size) {
  std::string text = "# Bench\n";
  for (size_t n = 0; text.size() < size; ++n) {
    text += fmt::format("color{} #{:06x}\nbackground #101010\n# {}\n", n % 16, n & 0xffffff,
                        std::string(n % 200, 'x'));
  }
  return text;
}

// Callers pass the real text length, not the requested one, since the generators overshoot.
void set_bytes(benchmark::State& state, size_t size) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

// Make and Read are template values, so each pair becomes its own benchmark function. The text is
// built once, before the timed loop.
template <auto Make, auto Read>
void BM_Reader(benchmark::State& state) {
  const std::string text = Make(static_cast<size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(Read(text));
  set_bytes(state, text.size());
}

// The floors.

void iterm2_floor(benchmark::State& state) {
  // The pattern is compiled outside the loop, so only matching is timed. (?s) lets the dot cross
  // line breaks, and the lazy body stops at the first closing dict tag.
  const std::string text = iterm2_text(static_cast<size_t>(state.range(0)));
  const RE2 pattern(
      config::detail::unicode_classes(R"((?s)<key>\s*([^<]+?)\s*</key>\s*<dict>(.*?)</dict>)"));
  for (auto _ : state) {
    // Each pass needs a new view of the text, because FindAndConsume moves it past every match
    // until none is left.
    re2::StringPiece rest(text);
    re2::StringPiece key;
    re2::StringPiece body;
    size_t entries = 0;
    while (RE2::FindAndConsume(&rest, pattern, &key, &body)) ++entries;
    benchmark::DoNotOptimize(entries);
  }
  set_bytes(state, text.size());
}

void windows_terminal_floor(benchmark::State& state) {
  const std::string text = windows_terminal_text(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    size_t depth = 0;
    // Adding -1 to the unsigned depth wraps round to a subtraction. The generated text goes 1, 2,
    // 1, 0, so the count never drops below zero.
    for (char c : text) depth += c == '{' ? 1 : c == '}' ? -1 : 0;
    benchmark::DoNotOptimize(depth);
  }
  set_bytes(state, text.size());
}

void alacritty_floor(benchmark::State& state) {
  const std::string text = alacritty_text(static_cast<size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(toml::parse(text));
  set_bytes(state, text.size());
}

// Templated on the generator so that Ghostty and kitty each get a floor on their own text.
template <auto Make>
void lines_floor(benchmark::State& state) {
  const std::string text = Make(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    size_t lines = 0;
    // The callback ignores the line's content, leaving only the cost of splitting.
    config::detail::for_each_line(text, [&lines](std::string_view) { ++lines; });
    benchmark::DoNotOptimize(lines);
  }
  set_bytes(state, text.size());
}

// These wrappers capture nothing, which lets them serve as template arguments, and they give all
// readers one call shape.
auto read_windows_terminal = [](const std::string& text) {
  return config::read_windows_terminal_scheme(text);
};
auto read_alacritty = [](const std::string& text) { return config::read_alacritty_colors(text); };
auto read_iterm2 = [](const std::string& text) { return config::read_iterm2_colors(text); };
auto read_ghostty = [](const std::string& text) { return config::read_ghostty_colors(text); };
auto read_kitty = [](const std::string& text) { return config::read_kitty_colors(text); };

// Sizes in bytes, handed to Arg and read back through state.range(0).
constexpr int64_t kSmall = 100 * 1024;
constexpr int64_t kLarge = 1024 * 1024;

BENCHMARK(BM_Reader<iterm2_text, read_iterm2>)->Name("iTerm2/read")->Arg(kSmall)->Arg(kLarge);
BENCHMARK(iterm2_floor)->Name("iTerm2/floor")->Arg(kSmall)->Arg(kLarge);
BENCHMARK(BM_Reader<windows_terminal_text, read_windows_terminal>)
    ->Name("WindowsTerminal/read")
    ->Arg(kSmall)
    ->Arg(kLarge);
BENCHMARK(windows_terminal_floor)->Name("WindowsTerminal/floor")->Arg(kSmall)->Arg(kLarge);
BENCHMARK(BM_Reader<alacritty_text, read_alacritty>)
    ->Name("Alacritty/read")
    ->Arg(kSmall)
    ->Arg(kLarge);
BENCHMARK(alacritty_floor)->Name("Alacritty/floor")->Arg(kSmall)->Arg(kLarge);
BENCHMARK(BM_Reader<ghostty_text, read_ghostty>)->Name("Ghostty/read")->Arg(kSmall)->Arg(kLarge);
BENCHMARK(lines_floor<ghostty_text>)->Name("Ghostty/floor")->Arg(kSmall)->Arg(kLarge);
BENCHMARK(BM_Reader<kitty_text, read_kitty>)->Name("kitty/read")->Arg(kSmall)->Arg(kLarge);
BENCHMARK(lines_floor<kitty_text>)->Name("kitty/floor")->Arg(kSmall)->Arg(kLarge);

// Every theme of the collection converted, per pass.
void BM_Corpus(benchmark::State& state) {
  const fs::path folder =
      fs::path(MARLINTH_SOURCE_DIR) / "build/npm/node_modules/alacritty-themes/themes";
  std::vector<std::pair<std::string, std::string>> files;
  // With an error code, a missing folder yields an empty iteration instead of an exception, which
  // leads to the skip below.
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    // Contents are held in memory so that no disk access falls inside the timed loop.
    files.emplace_back(entry.path().filename().string(), text.str());
  }
  if (files.empty()) {
    state.SkipWithError("alacritty-themes is missing: run scripts/install-deps");
    return;
  }
  size_t bytes = 0;
  // One iteration converts all the files, so its byte count is their sum.
  for (const auto& file : files) bytes += file.second.size();
  for (auto _ : state) {
    for (const auto& [name, text] : files)
      benchmark::DoNotOptimize(config::convert_theme(text, name));
  }
  set_bytes(state, bytes);
}
BENCHMARK(BM_Corpus);

}  // namespace

// Defines main, so it must stay outside the unnamed namespace.
BENCHMARK_MAIN();
