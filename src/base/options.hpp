#pragma once
// A table-driven reader of command-line options into a program's own record.
//
// Each row of an `OptionTable` names one option: the whole argument, matched
// exactly and case-sensitively. A `Flag` stands alone; a `Value` option takes
// the next argument verbatim as its value, even when it begins with "-"; a
// `Stop` word (such as "--help") ends the reading. A row's `store` puts what
// was read into the record and may refuse it; a value option given twice is
// stored twice, so the last value wins unless `store` collects them.
//
// The arguments are read left to right and each one is dealt with at once, so
// the fault reported is always the first in argument order:
//   - a value option without a next argument fails with "{name} needs a
//     {value_name}" ("--pane needs a value");
//   - "--" hands every argument after it, whatever it looks like, to
//     `after_dashes` when the table has one; otherwise it is read like any
//     other argument;
//   - an argument no row names goes to `operand` when the table has one (which
//     may refuse it), else fails with `unknown(argument)`.
//
// The reader knows nothing of any program: messages other than the missing
// value come from the table.

#include <concepts>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "base/parse_number.hpp"

namespace marlinth::base {

using Arguments = std::span<const std::string_view>;

enum class OptionKind : uint8_t { Flag, Value, Stop };

template <typename Parsed>
struct OptionRow {
  std::string_view name;
  OptionKind kind = OptionKind::Flag;
  // Gets the value (empty for a flag); not called for a `Stop` word.
  std::function<Status(Parsed&, std::string_view value)> store = nullptr;
  // What a value option's value is called when it is missing.
  std::string_view value_name = "value";
};

template <typename Parsed>
struct OptionTable {
  std::span<const OptionRow<Parsed>> rows = {};
  std::function<Status(Parsed&, std::string_view argument)> operand = nullptr;
  std::function<Error(std::string_view argument)> unknown = nullptr;
  std::function<Status(Parsed&, Arguments after)> after_dashes = nullptr;
};

// How a reading ended: every argument was read, or a `Stop` word was met
// (the arguments after it are not looked at).
enum class ReadEnd : uint8_t { AllRead, Stopped };

// The error for a value option given last, without its value.
Error missing_value(std::string_view name, std::string_view value_name);

// Reads `args` into `into`, which keeps whatever defaults it was given.
template <typename Parsed>
[[nodiscard]] Result<ReadEnd> read_options(const OptionTable<Parsed>& table, Arguments args,
                                           Parsed& into) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (table.after_dashes && arg == "--") {
      if (auto stored = table.after_dashes(into, args.subspan(i + 1)); !stored) {
        return std::unexpected(std::move(stored.error()));
      }
      break;
    }
    const OptionRow<Parsed>* row = nullptr;
    for (const auto& candidate : table.rows) {
      if (candidate.name == arg) row = &candidate;
    }
    Status stored;
    if (row == nullptr) {
      if (!table.operand) return std::unexpected(table.unknown(arg));
      stored = table.operand(into, arg);
    } else if (row->kind == OptionKind::Stop) {
      return ReadEnd::Stopped;
    } else if (row->kind == OptionKind::Value) {
      if (i + 1 >= args.size()) return std::unexpected(missing_value(arg, row->value_name));
      stored = row->store(into, args[++i]);
    } else {
      stored = row->store(into, {});
    }
    if (!stored) return std::unexpected(std::move(stored.error()));
  }
  return ReadEnd::AllRead;
}

// Rows for the common kinds of field.

template <typename Parsed>
OptionRow<Parsed> flag_option(std::string_view name, bool Parsed::*field) {
  return {name, OptionKind::Flag, [field](Parsed& parsed, std::string_view) -> Status {
            parsed.*field = true;
            return {};
          }};
}

template <typename Parsed>
OptionRow<Parsed> text_option(std::string_view name, std::optional<std::string> Parsed::*field) {
  return {name, OptionKind::Value, [field](Parsed& parsed, std::string_view value) -> Status {
            parsed.*field = std::string(value);
            return {};
          }};
}

// Each value appended, in order.
template <typename Parsed>
OptionRow<Parsed> texts_option(std::string_view name, std::vector<std::string> Parsed::*field) {
  return {name, OptionKind::Value, [field](Parsed& parsed, std::string_view value) -> Status {
            (parsed.*field).emplace_back(value);
            return {};
          }};
}

// A decimal number (parse_number.hpp); a bad one fails with the option's name
// and the number's fault ("--rows: invalid digit found in string").
template <typename Parsed, typename Number>
requires std::same_as<Number, uint16_t> || std::same_as<Number, uint64_t> OptionRow<Parsed>
number_option(std::string_view name, Number Parsed::*field) {
  return {name, OptionKind::Value, [name, field](Parsed& parsed, std::string_view value) -> Status {
            auto number = [value] {
              if constexpr (std::same_as<Number, uint16_t>) {
                return parse_u16(value);
              } else {
                return parse_u64(value);
              }
            }();
            if (!number) return std::unexpected(Error(std::string(name)).because(number.error()));
            parsed.*field = *number;
            return {};
          }};
}

// An `operand` that appends every argument it gets, in order.
template <typename Parsed>
std::function<Status(Parsed&, std::string_view)> collect_operands(
    std::vector<std::string> Parsed::*field) {
  return [field](Parsed& parsed, std::string_view argument) -> Status {
    (parsed.*field).emplace_back(argument);
    return {};
  };
}

template <typename Parsed>
OptionRow<Parsed> stop_word(std::string_view name) {
  return {name, OptionKind::Stop, nullptr};
}

}  // namespace marlinth::base
