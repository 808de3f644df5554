/*
 * Takes a model's API key from the terminal or a pipe, checks it and hands it to the system's
 * keychain. The model is looked up first, so a wrong name fails before a key is asked for. The key
 * stays in one buffer, and the later steps work on views into it.
 */
#include "cli/key_input.hpp"

#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "ai/model_keys.hpp"
#include "base/quote.hpp"
#include "base/trim.hpp"
#include "base/unicode.hpp"
#include "base/utf8.hpp"
#include "cli/cli_error.hpp"
#include "cli/hidden_line.hpp"
#include "cli/key_buffer.hpp"
#include "cli/output.hpp"
#include "config/load/loader.hpp"
#include "config/load/locations.hpp"

namespace marlinth::cli {
namespace {

// All of a piped standard input, which must be UTF-8 text.
[[nodiscard]] base::Status read_piped(KeyBuffer& key) {
  // One read of a pipe may bring only part of the key, so this goes on until an empty read. UTF-8
  // is checked afterwards, on the whole, because a character can be split between two reads.
  for (;;) {
    auto read = key.read_more(STDIN_FILENO);
    if (!read) return std::unexpected(std::move(read.error()));
    if (read->empty()) break;
  }
  if (!base::is_valid_utf8(key.text())) return std::unexpected(base::Error(CliError::KeyNotText));
  return {};
}

[[nodiscard]] base::Status read_key(std::string_view model, KeyBuffer& key) {
  if (::isatty(STDIN_FILENO) == 0) return read_piped(key);
  write_err(fmt::format("Key for {}: ", model));
  auto read = read_hidden_line(key);
  if (read) write_err("\n");
  return read;
}

bool has_white_space(std::string_view text) {
  // `next_char` moves `pos` past the character it returns, so the loop needs no step of its own.
  for (size_t pos = 0; pos < text.size();) {
    if (base::is_white_space(base::next_char(text, pos))) return true;
  }
  return false;
}

std::string names_of(const std::vector<config::AiModel>& models) {
  std::vector<std::string_view> names;
  for (const auto& model : models) names.push_back(model.name);
  return fmt::format("{}", fmt::join(names, ", "));
}

}  // namespace

CommandResult read_key_input(std::string_view name) {
  const auto path = config::config_path();
  if (!path) return std::unexpected(cli_error(CliError::NoConfigHome));
  const auto loaded = config::load_config({*path, config::PolicySource::system()});
  const auto models = config::ai_models_or_default(loaded.config);
  const auto model = std::ranges::find(models, name, &config::AiModel::name);
  if (model == models.end()) {
    return std::unexpected(cli_error(CliError::NoSuchModel, base::quoted(name), names_of(models)));
  }

  KeyBuffer buffer;
  if (auto read = read_key(model->name, buffer); !read) {
    return std::unexpected(base::Error(CliError::CantReadKey).because(std::move(read.error())));
  }
  // Drops the newline that ends a typed or piped line. White space still left is inside the key,
  // so `abc\n` passes as `abc` while `abc\ndef\n` is refused. The view points into `buffer`, which
  // must outlive its use below.
  const std::string_view key = base::trim_white_space(buffer.text());
  if (key.empty()) return std::unexpected(base::Error(CliError::NoKeyGiven));
  if (has_white_space(key)) return std::unexpected(base::Error(CliError::KeyHasWhiteSpace));
  if (auto kept = ai::keep_model_key(model->name, key); !kept) {
    return std::unexpected(std::move(kept.error()));
  }
  return print_text(fmt::format("Kept the key for {} in the system's keychain.\n", model->name));
}

}  // namespace marlinth::cli
