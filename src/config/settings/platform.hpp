#pragma once
// The platforms whose defaults the settings know, and a value per platform.
//
// Defaults differ by platform only in data (the font families and the key
// bindings), so every build holds all three sets: a Linux build can write the
// macOS or Windows defaults too. A `Platform` outside 0 to 2 counts as Linux.

#include <array>
#include <cstdint>
#include <utility>

namespace marlinth::config {

enum class Platform : uint8_t { MacOs = 0, Linux = 1, Windows = 2 };

// The platform this program was built for.
inline constexpr Platform kBuildPlatform = Platform::Linux;

inline constexpr std::array<Platform, 3> kAllPlatforms{Platform::MacOs, Platform::Linux,
                                                       Platform::Windows};

// One value for each platform, given in the order macOS, Linux, Windows.
template <typename T>
class PerPlatform {
 public:
  constexpr PerPlatform(T macos, T linux_value, T windows)
      : values_{std::move(macos), std::move(linux_value), std::move(windows)} {}
  constexpr explicit PerPlatform(const T& everywhere)
      : values_{everywhere, everywhere, everywhere} {}

  constexpr const T& on(Platform platform) const {
    switch (platform) {
      case Platform::MacOs:
        return values_[0];
      case Platform::Windows:
        return values_[2];
      case Platform::Linux:
        break;
    }
    return values_[1];
  }

 private:
  std::array<T, 3> values_;
};

}  // namespace marlinth::config
