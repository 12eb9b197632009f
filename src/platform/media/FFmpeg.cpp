#include "platform/media/FFmpeg.h"

#include "platform/foundation/Log.h"

#include <memory>
#include <string>
#include <type_traits>

#include <dlfcn.h>

namespace lc {
namespace {

// One library by the soname of the version the headers describe (the one a link would have recorded).
class Library {
public:
    explicit Library(std::string soname) : soname_(std::move(soname))
    {
        // Never closed: kept loaded for the rest of the run, as a linked library would be.
        handle_ = ::dlopen(soname_.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle_)
            LC_LOG_ERROR("[FFmpeg] cannot load {}: {}", soname_, ::dlerror());
    }

    bool isLoaded() const { return handle_ != nullptr; }

    template <typename Function>
    bool find(Function& function, const char* name) const
    {
        function = reinterpret_cast<Function>(::dlsym(handle_, name));
        if (!function)
            LC_LOG_ERROR("[FFmpeg] {} has no {}", soname_, name);
        return function != nullptr;
    }

private:
    std::string soname_;
    void* handle_ = nullptr;
};

std::string soname(const char* name, int major)
{
    return "lib" + std::string(name) + ".so." + std::to_string(major);
}

#define LC_FFMPEG_FIND(name) &&library.find(table->name, #name)

std::unique_ptr<const FFmpeg> loadFFmpeg()
{
    auto table = std::make_unique<FFmpeg>();
    bool found = true;
    {
        const Library library(soname("avutil", LIBAVUTIL_VERSION_MAJOR));
        found = found && library.isLoaded() LC_FFMPEG_AVUTIL(LC_FFMPEG_FIND);
    }
    {
        const Library library(soname("avcodec", LIBAVCODEC_VERSION_MAJOR));
        found = found && library.isLoaded() LC_FFMPEG_AVCODEC(LC_FFMPEG_FIND);
    }
    {
        const Library library(soname("swscale", LIBSWSCALE_VERSION_MAJOR));
        found = found && library.isLoaded() LC_FFMPEG_SWSCALE(LC_FFMPEG_FIND);
    }
    {
        const Library library(soname("swresample", LIBSWRESAMPLE_VERSION_MAJOR));
        found = found && library.isLoaded() LC_FFMPEG_SWRESAMPLE(LC_FFMPEG_FIND);
    }
    if (!found)
        return nullptr;
    LC_LOG_INFO("[FFmpeg] loaded {}", soname("avcodec", LIBAVCODEC_VERSION_MAJOR));
    return table;
}

std::unique_ptr<const FFmpegContainers> loadContainers()
{
    if (!FFmpeg::shared())
        return nullptr;
    auto table = std::make_unique<FFmpegContainers>();
    const Library library(soname("avformat", LIBAVFORMAT_VERSION_MAJOR));
    if (!(library.isLoaded() LC_FFMPEG_AVFORMAT(LC_FFMPEG_FIND)))
        return nullptr;
    return table;
}

#undef LC_FFMPEG_FIND

} // namespace

// The tables are never freed, like the libraries they point into: a thread that still encodes or decodes
// while the process ends (the last task of a static work queue, run as that queue is destroyed) calls
// through them after every static object made later than that queue has gone.
const FFmpeg* FFmpeg::shared()
{
    static const FFmpeg* const loaded = loadFFmpeg().release();
    return loaded;
}

const FFmpegContainers* FFmpegContainers::shared()
{
    static const FFmpegContainers* const loaded = loadContainers().release();
    return loaded;
}

} // namespace lc
