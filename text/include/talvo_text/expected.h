// Passing a failed result's error on to the caller.
#pragma once

#include <expected>
#include <utility>

namespace talvo::text {

// The error of a result that has failed, as the value that returns it from a
// function whose result takes that error:
//   auto rid = arg<std::uint64_t>(call, "rid");
//   if (!rid) return pass_error(rid);
// The error is copied, or moved out of a result given as an rvalue. Calling
// it on a result that holds a value is undefined, as `error()` is.
template <class T, class E>
[[nodiscard]] std::unexpected<E> pass_error(const std::expected<T, E>& failed) {
  return std::unexpected(failed.error());
}
template <class T, class E>
[[nodiscard]] std::unexpected<E> pass_error(std::expected<T, E>&& failed) {
  return std::unexpected(std::move(failed).error());
}

}  // namespace talvo::text
