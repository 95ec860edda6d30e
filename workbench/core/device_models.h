#pragma once
// Model names of the current device (CurrentDevice::model), as the library and the direct
// access name them.

namespace wb {

inline constexpr const char *kModelK10 = "KORVEX K10";
inline constexpr const char *kModelK20 = "KORVEX K20";
inline constexpr const char *kModelK30 = "KORVEX K30";
inline constexpr const char *kModelMicro = "microKORVEX";
inline constexpr const char *kModelNfw = "NFW-K50";
inline constexpr const char *kModelQrmA1 = "QRM-A1";
inline constexpr const char *kModelQrmB2 = "QRM-B2";

}  // namespace wb
