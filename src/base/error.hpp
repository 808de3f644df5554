#pragma once
// Errors as values.
//
// Every module declares one `enum class` of its failures and a `describe`
// function giving each value its fixed English message. An `Error` carries one
// such value (or a free text), an optional detail filling the message, and a
// chain of causes, outermost first. `chain()` joins them with ": ", the form
// users see after "marlinth: "; `report()` is the longer
// "Error: ...\n\nCaused by:" block.
//
//   enum class IpcErrorKind { ConnectFailed, ... };
//   std::string_view describe(IpcErrorKind);
//   return std::unexpected(Error(IpcErrorKind::ConnectFailed).because(os_error(errno)));

#include <concepts>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

namespace marlinth::base {

template <typename E>
concept ErrorKind = std::is_enum_v<E> && requires(E e) {
  { describe(e) } -> std::convertible_to<std::string_view>;
};

class Error {
 public:
  // A free text, for causes that come from outside (a system error, a peer's text).
  explicit Error(std::string text);

  template <ErrorKind E>
  Error(E kind)  // NOLINT: implicit so `return std::unexpected(Kind::X)` reads well
      : kind_type_(typeid(E)), kind_value_(static_cast<int>(kind)), text_(describe(kind)) {}

  // The kind, when this error is of kind type E.
  template <ErrorKind E>
  bool is(E kind) const {
    return kind_type_ == std::type_index(typeid(E)) && kind_value_ == static_cast<int>(kind);
  }
  template <ErrorKind E>
  bool is_a() const {
    return kind_type_ == std::type_index(typeid(E));
  }
  template <ErrorKind E>
  E kind() const {
    return static_cast<E>(kind_value_);
  }

  // This error's own text, without its causes.
  const std::string& text() const { return text_; }

  // Adds a cause below the deepest one already present.
  Error because(Error cause) &&;
  Error because(std::string text) &&;
  Error& add_cause(Error cause) &;

  // The causes, outermost first, each as its own text.
  const std::vector<std::string>& causes() const { return causes_; }

  // "text: cause: cause ..."
  std::string chain() const;

  // "Error: text\n", then for causes an empty line, "Caused by:" and one line
  // per cause: "    cause" when there is one, "    0: cause", "    1: cause" ...
  // (the number right-aligned in five columns) when there are several. Later
  // lines of a multi-line cause are indented to line up with its first.
  std::string report() const;

 private:
  std::type_index kind_type_ = typeid(void);
  int kind_value_ = 0;
  std::string text_;
  std::vector<std::string> causes_;
};

template <typename T>
using Result = std::expected<T, Error>;

using Status = std::expected<void, Error>;

// The text of an errno value ("No such file or directory (os error 2)").
Error os_error(int errnum);

}  // namespace marlinth::base
