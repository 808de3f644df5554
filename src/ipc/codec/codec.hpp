#pragma once
// Generic encode and decode over the compact binary encoding.
//
// A message type is described once and both directions are derived from that
// description, so its encoder and decoder cannot drift apart:
//
//   struct Hello {
//     uint16_t oldest = 0;
//     uint16_t newest = 0;
//     std::string name;
//     static constexpr auto fields = std::tuple{&Hello::oldest, &Hello::newest, &Hello::name};
//   };
//   codec::BodyEncoder out;
//   codec::encode(out, Hello{1, 36, "marlinth-cli"});   // 01 24 0C "marlinth-cli"
//   codec::BodyDecoder in(out.bytes());
//   codec::Decoded<Hello> back = codec::decode<Hello>(in);
//
// Mapping of C++ types to wire forms:
// - uint8_t: one raw byte; bool: 0 or 1; uint16_t/uint32_t/uint64_t: varints of
//   that width; int32_t: zigzag varint; float/double: IEEE bytes; char32_t: a
//   char; std::string: UTF-8 text.
// - a record (a type with `fields`): its fields in the listed order. An entry is
//   a member pointer, or `via<Adaptor>(&T::member)` when the member has a wire
//   form of its own (the adaptor has static `encode` and `decode`).
// - std::optional<T>: tag 0, or tag 1 and the value; std::vector<T>: a u64
//   count, then the items; std::pair: both elements, no count.
// - std::variant<A, B, ...>: the alternative's index (its position in the
//   list is its wire index), then the alternative's contents; a field-less
//   alternative is an empty record `struct X { static constexpr auto fields = std::tuple{}; };`.
//   A class derived from one (variant_class.hpp) is written as its variant.
// - an enum without data: its index; the enum declares its number of values
//   with a `wire_variant_count(E)` function found by argument-dependent lookup.
// - Box<T>: the value itself; each Box is one level of nesting, bounded by
//   kMaxDepth in both directions.
//
// Decoding returns the first failure and nothing partial.

#include <array>
#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "ipc/codec/body_decoder.hpp"
#include "ipc/codec/body_encoder.hpp"
#include "ipc/codec/box.hpp"
#include "ipc/expected_map.hpp"
#include "ipc/variant_class.hpp"

// A field-less variant alternative (`MARLINTH_IPC_EMPTY_RECORD(Stop);`): it
// encodes as nothing, so the variant writes its index alone.
#define MARLINTH_IPC_EMPTY_RECORD(NAME)                         \
  struct NAME {                                                 \
    static constexpr auto fields = std::tuple{};                \
    friend bool operator==(const NAME&, const NAME&) = default; \
  }

// A type whose wire form is compiled once, in one file, instead of in every
// file that sends, reads or nests one: for the protocols' large messages,
// whose derived forms cost more to build than anything else in their users.
// The header declaring the type says `MARLINTH_IPC_DECLARE_WIRE(T)` inside
// namespace codec, before anything encodes a T; one .cpp defines
// `Wire<T>::encode` and `Wire<T>::decode`, by hand or as the derived form with
// `MARLINTH_IPC_DEFINE_DERIVED_WIRE(T)`. The bytes are the same either way.
#define MARLINTH_IPC_DECLARE_WIRE(TYPE)                         \
  template <>                                                   \
  struct Wire<TYPE> {                                           \
    static void encode(BodyEncoder& out, const TYPE& value);    \
    [[nodiscard]] static Decoded<TYPE> decode(BodyDecoder& in); \
  }
#define MARLINTH_IPC_DEFINE_DERIVED_WIRE(TYPE)                   \
  void Wire<TYPE>::encode(BodyEncoder& out, const TYPE& value) { \
    DerivedWire<TYPE>::encode(out, value);                       \
  }                                                              \
  Decoded<TYPE> Wire<TYPE>::decode(BodyDecoder& in) {            \
    return DerivedWire<TYPE>::decode(in);                        \
  }

// g++ 12 at -O2 and above reports the unused bytes of a std::expected that
// holds an error as "may be used uninitialized" when the whole object is
// copied out of an inlined decoder: a known false positive of that compiler.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace marlinth::ipc::codec {

// The form the codec derives from a type's shape (a record, an enum, an
// optional, a list, a pair, a variant, a Box), as mapped above.
template <typename T>
struct DerivedWire;

// The wire form of one C++ type: static `encode(BodyEncoder&, const T&)` and
// `decode(BodyDecoder&) -> Decoded<T>`. The derived form unless a type
// specializes it.
template <typename T, typename = void>
struct Wire : DerivedWire<T> {};

template <typename T>
void encode(BodyEncoder& out, const T& value) {
  Wire<T>::encode(out, value);
}

template <typename T>
[[nodiscard]] Decoded<T> decode(BodyDecoder& in) {
  return Wire<T>::decode(in);
}

// A field whose member has a wire form of its own.
template <typename Adaptor, typename Member>
struct Via {
  Member member;
};
template <typename Adaptor, typename Member>
constexpr Via<Adaptor, Member> via(Member member) {
  return {member};
}

template <typename T>
concept Record = requires {
  T::fields;
};

template <typename E>
concept WireEnum = std::is_enum_v<E> && requires(E e) {
  { wire_variant_count(e) } -> std::convertible_to<uint32_t>;
};

namespace detail {

template <typename T>
struct FieldWire;
template <typename C, typename M>
struct FieldWire<M C::*> {
  static void encode(BodyEncoder& out, const C& record, M C::*member) {
    Wire<M>::encode(out, record.*member);
  }
  [[nodiscard]] static std::optional<CodecError> decode(BodyDecoder& in, C& record, M C::*member) {
    auto value = Wire<M>::decode(in);
    if (!value) return value.error();
    record.*member = std::move(*value);
    return std::nullopt;
  }
};
template <typename Adaptor, typename C, typename M>
struct FieldWire<Via<Adaptor, M C::*>> {
  static void encode(BodyEncoder& out, const C& record, Via<Adaptor, M C::*> field) {
    Adaptor::encode(out, record.*field.member);
  }
  [[nodiscard]] static std::optional<CodecError> decode(BodyDecoder& in, C& record,
                                                        Via<Adaptor, M C::*> field) {
    auto value = Adaptor::decode(in);
    if (!value) return value.error();
    record.*field.member = std::move(*value);
    return std::nullopt;
  }
};

template <typename T>
constexpr size_t list_reserve(uint64_t count, size_t remaining) {
  if (count > remaining) return 0;
  constexpr size_t most = kMaxListReserveBytes / sizeof(T);
  return static_cast<size_t>(count < most ? count : most);
}

}  // namespace detail

#define MARLINTH_IPC_PRIMITIVE_WIRE(TYPE, SUFFIX)                                               \
  template <>                                                                                   \
  struct Wire<TYPE> {                                                                           \
    static void encode(BodyEncoder& out, TYPE value) { out.encode_##SUFFIX(value); }            \
    [[nodiscard]] static Decoded<TYPE> decode(BodyDecoder& in) { return in.decode_##SUFFIX(); } \
  };
MARLINTH_IPC_PRIMITIVE_WIRE(uint8_t, u8)
MARLINTH_IPC_PRIMITIVE_WIRE(bool, bool)
MARLINTH_IPC_PRIMITIVE_WIRE(uint16_t, u16)
MARLINTH_IPC_PRIMITIVE_WIRE(uint32_t, u32)
MARLINTH_IPC_PRIMITIVE_WIRE(uint64_t, u64)
MARLINTH_IPC_PRIMITIVE_WIRE(int32_t, i32)
MARLINTH_IPC_PRIMITIVE_WIRE(float, f32)
MARLINTH_IPC_PRIMITIVE_WIRE(double, f64)
MARLINTH_IPC_PRIMITIVE_WIRE(char32_t, char)
#undef MARLINTH_IPC_PRIMITIVE_WIRE

template <>
struct Wire<std::string> {
  static void encode(BodyEncoder& out, const std::string& value) { out.encode_string(value); }
  [[nodiscard]] static Decoded<std::string> decode(BodyDecoder& in) { return in.decode_string(); }
};

template <Record T>
struct DerivedWire<T> {
  static void encode(BodyEncoder& out, const T& value) {
    std::apply(
        [&](const auto&... field) {
          (detail::FieldWire<std::decay_t<decltype(field)>>::encode(out, value, field), ...);
        },
        T::fields);
  }
  [[nodiscard]] static Decoded<T> decode(BodyDecoder& in) {
    T value{};
    CodecErrorKind failure = CodecErrorKind::EndOfInput;
    const bool complete = std::apply(
        [&](const auto&... field) {
          [[maybe_unused]] const auto decode_field = [&](const auto& f) {
            auto error = detail::FieldWire<std::decay_t<decltype(f)>>::decode(in, value, f);
            if (error) failure = error->kind;
            return !error;
          };
          return (decode_field(field) && ...);
        },
        T::fields);
    if (!complete) return std::unexpected(CodecError{failure});
    return value;
  }
};

template <WireEnum E>
struct DerivedWire<E> {
  static void encode(BodyEncoder& out, E value) {
    out.encode_variant(static_cast<uint32_t>(value));
  }
  [[nodiscard]] static Decoded<E> decode(BodyDecoder& in) {
    return map_value(in.decode_variant(wire_variant_count(E{})),
                     [](uint32_t index) { return static_cast<E>(index); });
  }
};

template <typename T>
struct DerivedWire<std::optional<T>> {
  static void encode(BodyEncoder& out, const std::optional<T>& value) {
    out.encode_bool(value.has_value());
    if (value) Wire<T>::encode(out, *value);
  }
  [[nodiscard]] static Decoded<std::optional<T>> decode(BodyDecoder& in) {
    auto present = in.decode_option_tag();
    if (!present) return std::unexpected(present.error());
    Decoded<std::optional<T>> result{std::in_place};
    if (*present) {
      auto value = Wire<T>::decode(in);
      if (!value) return std::unexpected(value.error());
      result->emplace(std::move(*value));
    }
    return result;
  }
};

template <typename T>
struct DerivedWire<std::vector<T>> {
  static void encode(BodyEncoder& out, const std::vector<T>& items) {
    out.encode_len(items.size());
    for (const auto& item : items) Wire<T>::encode(out, item);
  }
  [[nodiscard]] static Decoded<std::vector<T>> decode(BodyDecoder& in) {
    auto count = in.decode_len();
    if (!count) return std::unexpected(count.error());
    std::vector<T> items;
    items.reserve(detail::list_reserve<T>(*count, in.remaining()));
    for (uint64_t i = 0; i < *count; ++i) {
      auto item = Wire<T>::decode(in);
      if (!item) return std::unexpected(item.error());
      items.push_back(std::move(*item));
    }
    return items;
  }
};

// Same wire form as any list of u8, copied in one piece.
template <>
struct Wire<std::vector<uint8_t>> {
  static void encode(BodyEncoder& out, const std::vector<uint8_t>& bytes) {
    out.encode_bytes(bytes);
  }
  [[nodiscard]] static Decoded<std::vector<uint8_t>> decode(BodyDecoder& in) {
    return in.decode_bytes();
  }
};

template <typename A, typename B>
struct DerivedWire<std::pair<A, B>> {
  static void encode(BodyEncoder& out, const std::pair<A, B>& value) {
    Wire<A>::encode(out, value.first);
    Wire<B>::encode(out, value.second);
  }
  [[nodiscard]] static Decoded<std::pair<A, B>> decode(BodyDecoder& in) {
    auto first = Wire<A>::decode(in);
    if (!first) return std::unexpected(first.error());
    auto second = Wire<B>::decode(in);
    if (!second) return std::unexpected(second.error());
    return std::pair<A, B>(std::move(*first), std::move(*second));
  }
};

namespace detail {

// A variant's wire form, decoding into `V`: the variant itself or a class
// derived from it.
template <typename V, typename Variant>
struct VariantWire;
template <typename V, typename... Alternatives>
struct VariantWire<V, std::variant<Alternatives...>> {
  static void encode(BodyEncoder& out, const std::variant<Alternatives...>& value) {
    out.encode_variant(static_cast<uint32_t>(value.index()));
    std::visit([&](const auto& alternative) { codec::encode(out, alternative); }, value);
  }
  [[nodiscard]] static Decoded<V> decode(BodyDecoder& in) {
    auto index = in.decode_variant(sizeof...(Alternatives));
    if (!index) return std::unexpected(index.error());
    return decoders()[*index](in);
  }

 private:
  using Decoder = Decoded<V> (*)(BodyDecoder&);
  template <size_t I>
  [[nodiscard]] static Decoded<V> decode_alternative(BodyDecoder& in) {
    using A = std::variant_alternative_t<I, std::variant<Alternatives...>>;
    return map_value(Wire<A>::decode(in),
                     [](A a) { return V(std::in_place_index<I>, std::move(a)); });
  }
  static constexpr std::array<Decoder, sizeof...(Alternatives)> decoders() {
    return []<size_t... I>(std::index_sequence<I...>) {
      return std::array<Decoder, sizeof...(Alternatives)>{&decode_alternative<I>...};
    }
    (std::index_sequence_for<Alternatives...>{});
  }
};

}  // namespace detail

template <typename... Alternatives>
struct DerivedWire<std::variant<Alternatives...>>
    : detail::VariantWire<std::variant<Alternatives...>, std::variant<Alternatives...>> {};

template <VariantClass T>
struct DerivedWire<T> : detail::VariantWire<T, typename T::Variant> {};

template <typename T>
struct DerivedWire<Box<T>> {
  static void encode(BodyEncoder& out, const Box<T>& value) {
    if (!out.enter()) return;
    Wire<T>::encode(out, *value);
    out.leave();
  }
  [[nodiscard]] static Decoded<Box<T>> decode(BodyDecoder& in) {
    if (auto entered = in.enter(); !entered) return std::unexpected(entered.error());
    auto value = Wire<T>::decode(in);
    in.leave();
    if (!value) return std::unexpected(value.error());
    return Box<T>(std::move(*value));
  }
};

}  // namespace marlinth::ipc::codec

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
