#include "app/mediaserver/ServedPath.h"

namespace lc {
namespace {

bool hasDotDotSegment(std::string_view path)
{
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find_first_of("/\\", start);
        if (end == std::string_view::npos)
            end = path.size();
        if (path.substr(start, end - start) == "..")
            return true;
        start = end + 1;
    }
    return false;
}

} // namespace

ServedRoute servedRoute(std::string_view path)
{
    if (path.empty() || path.front() != '/')
        return ServedRoute::refused;
    for (const char c : path)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            return ServedRoute::refused;
    if (hasDotDotSegment(path))
        return ServedRoute::refused;
    const auto under = [path](std::string_view prefix) { return path.substr(0, prefix.size()) == prefix; };
    ServedRoute route = ServedRoute::defaultPage;
    std::string_view name;
    if (under(kImagesPrefix)) {
        route = ServedRoute::image;
        name = path.substr(kImagesPrefix.size());
    } else if (under(kVideosPrefix)) {
        route = ServedRoute::video;
        name = path.substr(kVideosPrefix.size());
    } else if (under(kScreenshotPrefix)) {
        route = ServedRoute::screenshot;
        name = path.substr(kScreenshotPrefix.size());
    } else {
        return route;
    }
    // Served names are one segment.
    if (name.empty() || name.find('/') != std::string_view::npos)
        return ServedRoute::refused;
    return route;
}

} // namespace lc
