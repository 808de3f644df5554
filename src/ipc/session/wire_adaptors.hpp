#pragma once
// Small wire adaptors the session protocol needs on top of the generic codec:
//
// - `IndexWire<E, N>`: a field-less enum of N values written as its variant
//   index, for enums declared outside ipc (core's), which cannot carry the
//   `wire_variant_count` the codec looks up beside the enum.
// - `SmallIndex<N>`: a u8 field holding an index below N, written as a variant
//   index (a problem's severity).
// - `Nested<T>`: a value of a recursive type; each level counts against the
//   codec's depth bound in both directions, so a hostile body cannot exhaust
//   the decoder's stack, nor a deep tree the encoder's.
// - `RecordWire<T, Fields>`: the record form for a type declared outside ipc,
//   with its field list given here instead of as `T::fields`.

#include <cstdint>
#include <optional>
#include <tuple>
#include <utility>

#include "ipc/codec/codec.hpp"

namespace marlinth::ipc::codec {

template <typename E, uint32_t Count>
struct IndexWire {
  static void encode(BodyEncoder& out, E value) {
    out.encode_variant(static_cast<uint32_t>(value));
  }
  [[nodiscard]] static Decoded<E> decode(BodyDecoder& in) {
    return map_value(in.decode_variant(Count),
                     [](uint32_t index) { return static_cast<E>(index); });
  }
};

template <uint32_t Count>
struct SmallIndex {
  static void encode(BodyEncoder& out, uint8_t value) { out.encode_variant(value); }
  [[nodiscard]] static Decoded<uint8_t> decode(BodyDecoder& in) {
    return map_value(in.decode_variant(Count),
                     [](uint32_t index) { return static_cast<uint8_t>(index); });
  }
};

template <typename T>
struct Nested {
  static void encode(BodyEncoder& out, const T& value) {
    if (!out.enter()) return;
    Wire<T>::encode(out, value);
    out.leave();
  }
  [[nodiscard]] static Decoded<T> decode(BodyDecoder& in) {
    if (auto entered = in.enter(); !entered) return std::unexpected(entered.error());
    auto value = Wire<T>::decode(in);
    in.leave();
    return value;
  }
};

template <typename T, const auto& Fields>
struct RecordWire {
  static void encode(BodyEncoder& out, const T& value) {
    std::apply(
        [&](const auto&... field) {
          (detail::FieldWire<std::decay_t<decltype(field)>>::encode(out, value, field), ...);
        },
        Fields);
  }
  [[nodiscard]] static Decoded<T> decode(BodyDecoder& in) {
    T value{};
    // The failure is kept as a plain kind: g++ 12 at -O2 takes a copied
    // optional error for uninitialised.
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
        Fields);
    if (!complete) return std::unexpected(CodecError{failure});
    return value;
  }
};

}  // namespace marlinth::ipc::codec
