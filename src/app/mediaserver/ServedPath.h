#pragma once

// Which of the media server's routes a request path takes. Files and pictures are found only by the
// exact path under which they were registered, so a path is never turned into a file name; a path
// with a ".." segment or a control byte is refused before any lookup. Pure and safe on any thread.

#include <string_view>

namespace lc {

enum class ServedRoute {
    defaultPage, // "/" and every path no route takes
    image,       // "/images/..."
    video,       // "/videos/..."
    screenshot,  // "/screenshot/..."
    refused,     // traversal, control bytes, an empty name: 404
};

inline constexpr std::string_view kImagesPrefix = "/images/";
inline constexpr std::string_view kVideosPrefix = "/videos/";
inline constexpr std::string_view kScreenshotPrefix = "/screenshot/";

// `path` is the request's decoded path, without the query.
ServedRoute servedRoute(std::string_view path);

} // namespace lc
