#pragma once

// The board's screen layout and touch modes, as the control channel carries them. Converting a raw
// value that is not listed gives no case (exact, case-sensitive match).

#include <QString>

#include <array>
#include <optional>

namespace lc {

enum class HostMode { fullscreen, split, floating };
enum class HostSplitMode { fix, smart };
// The case order selects the split-layout icons.
enum class HostSplitCount { splitCount_1 = 1, splitCount_2 = 2, splitCount_4 = 4, splitCount_6 = 6, splitCount_9 = 9 };
enum class HostSupportMode { fullscreen, floating };
enum class TouchMode { annotation, touch, touchPad, mouse, none };

inline constexpr std::array kHostModeCases{HostMode::fullscreen, HostMode::split, HostMode::floating};
inline constexpr std::array kHostSplitModeCases{HostSplitMode::fix, HostSplitMode::smart};
inline constexpr std::array kHostSplitCountCases{HostSplitCount::splitCount_1, HostSplitCount::splitCount_2,
                                                 HostSplitCount::splitCount_4, HostSplitCount::splitCount_6,
                                                 HostSplitCount::splitCount_9};
inline constexpr std::array kHostSupportModeCases{HostSupportMode::fullscreen, HostSupportMode::floating};
inline constexpr std::array kTouchModeCases{TouchMode::annotation, TouchMode::touch, TouchMode::touchPad,
                                            TouchMode::mouse, TouchMode::none};

QString rawValue(HostMode mode);
QString rawValue(HostSplitMode mode);
qint64 rawValue(HostSplitCount count);
QString rawValue(HostSupportMode mode);
QString rawValue(TouchMode mode);

std::optional<HostMode> hostModeFromRaw(const QString& raw);
std::optional<HostSplitMode> hostSplitModeFromRaw(const QString& raw);
std::optional<HostSplitCount> hostSplitCountFromRaw(qint64 raw);
std::optional<HostSupportMode> hostSupportModeFromRaw(const QString& raw);
std::optional<TouchMode> touchModeFromRaw(const QString& raw);

} // namespace lc
