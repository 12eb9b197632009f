#pragma once

// Notification names of the shared-media download flow, posted on NotificationCenter::defaultCenter().

namespace lc {

// User info: "id" (the media identifier), "fraction" (0 to 1).
inline constexpr char kDownloadProgressChanged[] = "downloadProgressChanged";
// User info: "id", "state" (the download state).
inline constexpr char kDownloadStateChanged[] = "downloadStateChanged";
inline constexpr char kDownloadBatchFinished[] = "downloadBatchFinished";
// The board enabled media sharing; the media list is already stored.
inline constexpr char kShareMediaEnable[] = "ShareMediaEnable";
inline constexpr char kShareMediaDisable[] = "ShareMediaDisable";

} // namespace lc
