#pragma once
// The interface language, stored as its variant index.
#include <cstdint>

#include "config/record_codec.hpp"

namespace korvane::config {

enum class UiLanguage : std::uint32_t {
    English = 0,
    SimplifiedChinese = 1,
    Japanese = 2,
    TraditionalChinese = 3,
    French = 4,
    German = 5,
};

}  // namespace korvane::config

template <>
inline constexpr std::uint32_t korvane::record::enum_count<korvane::config::UiLanguage> = 6;
