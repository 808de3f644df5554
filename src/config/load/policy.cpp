/*
 * Turns policy files into a map of locked values plus the problems met on the way. apply_policies
 * picks the files and runs them in order into one PolicyLayer; apply_policy_file reads, checks and
 * parses a file and walks its sections, and apply_policy_value judges each dotted key against the
 * catalog. Problems are collected in the layer instead of ending the run, so one bad entry does
 * not stop the ones after it.
 */
#include "config/load/policy.hpp"

#include <sys/stat.h>

#include <fmt/format.h>
#include <cctype>
#include <cerrno>

#include "base/error.hpp"
#include "config/catalog/catalog.hpp"
#include "config/load/locations.hpp"
#include "config/load/text_file.hpp"
#include "config/load/value_check.hpp"
#include "config/settings/toml_form.hpp"
#include "toml/parser.hpp"
#include "toml/writer.hpp"

namespace marlinth::config {
namespace {

namespace fs = std::filesystem;

void add(PolicyLayer& layer, Severity severity, const fs::path& path, Position position,
         std::optional<std::string> key, std::string message) {
  layer.problems.push_back(
      ConfigProblem{position, path, std::move(message), std::move(key), severity});
}

// The policy's intent cannot be known: switch off what a policy most often
// exists to switch off.
void lock_ai_off(PolicyLayer& layer, const fs::path& path) {
  apply_policy_value(layer, "ai.enabled", toml::Value::boolean(false), path.native(), path,
                     std::nullopt);
}

// The cast matters: std::isspace is undefined for negative values, which bytes above 127 become
// where char is signed.
std::string trimmed_end(std::string text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
  return text;
}

}  // namespace

// With PolicyKind::Off the layer comes back empty, so nothing is locked.
PolicyLayer apply_policies(const PolicySource& source) {
  PolicyLayer layer;
  switch (source.kind) {
    case PolicyKind::System:
      for (const fs::path& path : policy_files()) {
        apply_policy_file(layer, path, PolicyOrigin::System);
      }
      break;
    case PolicyKind::Files:
      for (const fs::path& path : source.files) apply_policy_file(layer, path, PolicyOrigin::Given);
      break;
    case PolicyKind::Off:
      break;
  }
  return layer;
}

void apply_policy_file(PolicyLayer& layer, const fs::path& path, PolicyOrigin origin) {
  auto text = read_text_file(path);
  if (!text) {
    const bool missing = text.error().missing == FileMissing::Yes;
    if (missing && origin == PolicyOrigin::System) return;
    // A missing file that the caller named is an error too, but it locks nothing.
    add(layer, Severity::Error, path, std::nullopt, std::nullopt,
        "can't read it: " + text.error().text);
    // A file that is there but unreadable may hold locks: fail closed.
    if (!missing) lock_ai_off(layer, path);
    return;
  }
  // Listed before the owner check, so a file that is then ignored still appears among the files
  // read.
  layer.files.push_back(path);
  if (origin == PolicyOrigin::System) {
    // The check comes before parsing, so a refused file adds no locks at all, not even the one on
    // ai.enabled.
    if (auto reason = check_policy_file_owner(path)) {
      add(layer, Severity::Warning, path, std::nullopt, std::nullopt, "ignored: " + *reason);
      return;
    }
  }
  auto document = toml::parse(*text);
  if (!document) {
    add(layer, Severity::Error, path, line_and_column(*text, document.error().span.begin),
        std::nullopt, trimmed_end(document.error().message()));
    // One syntax error leaves no document to walk, so none of the file's other settings are
    // locked.
    lock_ai_off(layer, path);
    return;
  }
  const std::string source = path.native();
  // Positions are worked out from the same text that was parsed; an item without a span is
  // reported without a position.
  const auto at = [&](std::optional<toml::Span> span) -> Position {
    if (!span) return std::nullopt;
    return line_and_column(*text, span->begin);
  };
  for (const toml::Entry& section : document->root.entries()) {
    const toml::Value* section_value = section.item.as_value();
    const toml::Table* table = section.item.as_table();
    const toml::InlineTable* inline_table =
        section_value != nullptr ? section_value->as_inline_table() : nullptr;
    // A plain top-level value such as `x = 1` is neither kind of table: it is reported and the
    // next section is still judged.
    if (table == nullptr && inline_table == nullptr) {
      add(layer, Severity::Error, path, std::nullopt, section.name(),
          fmt::format("there's no setting {}", section.name()));
      continue;
    }
    const auto judge = [&](const std::string& field, const toml::Value* value,
                           std::optional<toml::Span> key_span) {
      // `enabled = false` under `[ai]` gives the key "ai.enabled", and so does `ai = { enabled =
      // false }`.
      const std::string key = fmt::format("{}.{}", section.name(), field);
      // A table nested in the section is no value, so it ends here; only one level of fields is
      // walked.
      if (value == nullptr) {
        add(layer, Severity::Error, path, at(key_span), key,
            fmt::format("{} must be a value", key));
        return;
      }
      apply_policy_value(layer, key, *value, source, path, at(value->span()));
    };
    if (table != nullptr) {
      for (const toml::Entry& entry : table->entries()) {
        judge(entry.name(), entry.item.as_value(), entry.key.span);
      }
    } else {
      for (const toml::InlineEntry& entry : inline_table->entries()) {
        judge(entry.name(), &entry.value, entry.key.span);
      }
    }
  }
}

void apply_policy_value(PolicyLayer& layer, std::string_view key, const toml::Value& value,
                        std::string_view source, const fs::path& path, Position position) {
  const SettingEntry* entry = catalog().get(key);
  if (entry == nullptr) {
    add(layer, Severity::Warning, path, position, std::string(key),
        fmt::format("there's no setting {}", key));
    return;
  }
  auto refusal = check_value(*entry, value);
  if (!refusal) {
    layer.locked.insert_or_assign(std::string(key),
                                  LockedValue{value.without_decor(), std::string(source)});
    return;
  }
  // A refused value still locks its key, since leaving the key out would let the user's files
  // decide it.
  auto fallback = get_setting(Config::defaults(), key);
  if (!fallback) return;
  // The message is built first, because the lock below moves the fallback away.
  add(layer, Severity::Error, path, position, std::string(key),
      fmt::format("{}; locking it at {}", *refusal, toml::to_string(*fallback)));
  layer.locked.insert_or_assign(std::string(key),
                                LockedValue{std::move(*fallback), std::string(source)});
}

std::optional<std::string> check_policy_file_owner(const fs::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return base::os_error(errno).text();
  if (info.st_uid != 0) return "it must be owned by root";
  // Mode 0644 passes; 0664 is refused, as its group write bit (0020) is set.
  if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    return "only root may be able to change it (chmod go-w)";
  }
  return std::nullopt;
}

}  // namespace marlinth::config
