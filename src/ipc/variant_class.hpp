#pragma once
// A protocol message with several kinds: a class derived from the
// std::variant of its kinds, read and written as that variant
// (`std::get_if`, `std::visit`, `holds_alternative`, `index`, construction
// from a kind all work unchanged), which names the variant `Variant`.
//
// Why a class and not the plain variant: copying, moving, comparing and
// destroying a variant of 10 to 33 records instantiates the variant's
// machinery for every record in every file that does so, and that was most
// of the protocols' users' compile time. The class declares those members
// here and one .cpp defines them, so they are compiled once:
//
//   // header, inside the message's namespace
//   MARLINTH_IPC_VARIANT_CLASS(AppMessage, app_message::OpenProgram, app_message::Ask);
//   // its .cpp, in the same namespace
//   MARLINTH_IPC_DEFINE_VARIANT_CLASS(AppMessage)
//
// A header that only passes the message around declares `class AppMessage;`.

#include <concepts>
#include <cstddef>
#include <type_traits>
#include <variant>

#define MARLINTH_IPC_VARIANT_CLASS(NAME, ...)             \
  class NAME : public std::variant<__VA_ARGS__> {         \
   public:                                                \
    using Variant = std::variant<__VA_ARGS__>;            \
    using Variant::Variant;                               \
    NAME();                                               \
    NAME(const NAME& other);                              \
    NAME(NAME&& other) noexcept;                          \
    NAME& operator=(const NAME& other);                   \
    NAME& operator=(NAME&& other) noexcept;               \
    ~NAME();                                              \
    friend bool operator==(const NAME& a, const NAME& b); \
  }

#define MARLINTH_IPC_DEFINE_VARIANT_CLASS(NAME)                                          \
  NAME::NAME() = default;                                                                \
  NAME::NAME(const NAME& other) = default;                                               \
  NAME::NAME(NAME&& other) noexcept = default;                                           \
  NAME& NAME::operator=(const NAME& other) = default;                                    \
  NAME& NAME::operator=(NAME&& other) noexcept = default;                                \
  NAME::~NAME() = default;                                                               \
  bool operator==(const NAME& a, const NAME& b) {                                        \
    return static_cast<const NAME::Variant&>(a) == static_cast<const NAME::Variant&>(b); \
  }

namespace marlinth::ipc {

// A class made by MARLINTH_IPC_VARIANT_CLASS (const ones are left to the
// standard library's own const forms of the traits below).
template <typename T>
concept VariantClass = !std::is_const_v<T> && std::derived_from<T, typename T::Variant>;

}  // namespace marlinth::ipc

// The variant's size and kinds, as for the variant itself.
template <marlinth::ipc::VariantClass T>
struct std::variant_size<T> : std::variant_size<typename T::Variant> {};
template <std::size_t I, marlinth::ipc::VariantClass T>
struct std::variant_alternative<I, T> : std::variant_alternative<I, typename T::Variant> {};
