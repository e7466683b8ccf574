#pragma once

// Text and lists kept inside the record that holds them. The catalogue is
// made of these rather than of views onto other constants: a record with a
// pointer in it is patched by the loader at every start of the program,
// which also costs a private copy of each page it sits on, while records
// without one stay in read-only pages that no run writes to.

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace mirel::hid {

// Up to `Capacity` bytes of text.
template <std::size_t Capacity>
class InlineText {
  static_assert(Capacity <= 255, "the length is kept in one byte");

 public:
  constexpr InlineText() = default;

  // From a literal: too long a literal does not compile.
  template <std::size_t N>
  constexpr InlineText(const char (&literal)[N])  // NOLINT(google-explicit-constructor)
      : InlineText(std::string_view(literal, N - 1)) {
    static_assert(N - 1 <= Capacity, "text longer than its record allows");
  }

  constexpr explicit InlineText(std::string_view text) {
    if (text.size() > Capacity) std::abort();  // not a constant expression: no build
    std::copy(text.begin(), text.end(), bytes_.begin());
    size_ = static_cast<std::uint8_t>(text.size());
  }

  constexpr operator std::string_view() const {  // NOLINT(google-explicit-constructor)
    return {bytes_.data(), size_};
  }
  constexpr std::string_view view() const { return *this; }
  constexpr bool empty() const { return size_ == 0; }
  constexpr std::size_t size() const { return size_; }

  friend constexpr bool operator==(const InlineText& a, std::string_view b) {
    return a.view() == b;
  }

 private:
  std::array<char, Capacity> bytes_{};
  std::uint8_t size_ = 0;
};

// Up to `Capacity` values, in order.
template <typename T, std::size_t Capacity>
class InlineList {
  static_assert(Capacity <= 255, "the length is kept in one byte");

 public:
  constexpr InlineList() = default;

  template <std::size_t N>
  constexpr InlineList(const std::array<T, N>& values)  // NOLINT(google-explicit-constructor)
      : size_(static_cast<std::uint8_t>(N)) {
    static_assert(N <= Capacity, "more values than the record allows");
    std::copy(values.begin(), values.end(), values_.begin());
  }

  constexpr const T* begin() const { return values_.data(); }
  constexpr const T* end() const { return values_.data() + size_; }
  constexpr std::size_t size() const { return size_; }
  constexpr bool empty() const { return size_ == 0; }

 private:
  std::array<T, Capacity> values_{};
  std::uint8_t size_ = 0;
};

}  // namespace mirel::hid

template <std::size_t Capacity>
struct fmt::formatter<mirel::hid::InlineText<Capacity>> : fmt::formatter<std::string_view> {
  template <typename FormatContext>
  auto format(const mirel::hid::InlineText<Capacity>& text, FormatContext& ctx) const {
    return fmt::formatter<std::string_view>::format(text.view(), ctx);
  }
};
