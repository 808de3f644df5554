#pragma once
// std::expected::transform for g++ 12, whose library lacks the monadic
// operations: applies `f` to the value, passes an error through unchanged.

#include <expected>
#include <type_traits>
#include <utility>

namespace marlinth::ipc {

template <typename T, typename E, typename F>
auto map_value(std::expected<T, E>&& result, F&& f) {
  using U = std::invoke_result_t<F, T&&>;
  if (!result) return std::expected<U, E>(std::unexpect, std::move(result.error()));
  if constexpr (std::is_void_v<U>) {
    std::forward<F>(f)(std::move(*result));
    return std::expected<void, E>();
  } else {
    return std::expected<U, E>(std::forward<F>(f)(std::move(*result)));
  }
}

}  // namespace marlinth::ipc
