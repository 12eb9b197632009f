// Libraries loaded on the first call of one of their functions, called the way the program calls them.
// This program links nothing else that would load them, and each test runs in a process of its own.

#include "platform/foundation/LazyLibrary.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <avahi-common/strlst.h>
#include <gst/gst.h>
#include <pipewire/pipewire.h>
#include <pulse/def.h>
#include <pulse/error.h>
#include <pulse/version.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <dlfcn.h>

namespace {

bool isLoaded(const char* soname)
{
    void* handle = ::dlopen(soname, RTLD_NOW | RTLD_NOLOAD);
    if (handle)
        ::dlclose(handle);
    return handle != nullptr;
}

struct FirstCall {
    const char* soname;
    bool (*call)();
};

TEST(LazyLibrary, ALibraryIsLoadedByTheFirstCallOfOneOfItsFunctionsAndNotBefore)
{
    const FirstCall cases[] = {
        {"libgstreamer-1.0.so.0",
         [] {
             guint major = 0, minor = 0, micro = 0, nano = 0;
             gst_version(&major, &minor, &micro, &nano);
             return major == GST_VERSION_MAJOR && minor == GST_VERSION_MINOR;
         }},
        {"libpulse.so.0", [] { return std::string(pa_get_library_version()).starts_with(pa_get_headers_version()); }},
        {"libpipewire-0.3.so.0", [] { return std::string(pw_get_library_version()).starts_with("0.3."); }},
        {"libavahi-common.so.3",
         [] {
             AvahiStringList* text = avahi_string_list_new("txtvers=1", nullptr);
             const bool read = text && avahi_string_list_get_size(text) == 9
                               && std::memcmp(avahi_string_list_get_text(text), "txtvers=1", 9) == 0;
             avahi_string_list_free(text);
             return read;
         }},
        // A C++ class of which only the class's own functions have stubs: made, used and destroyed.
        {"libQt6Svg.so.6",
         [] {
             QSvgRenderer renderer(QByteArrayLiteral(R"(<svg xmlns="http://www.w3.org/2000/svg" width="4" height="4">)"
                                                     R"(<rect width="4" height="4" fill="#ff0000"/></svg>)"));
             QImage image(4, 4, QImage::Format_ARGB32_Premultiplied);
             image.fill(Qt::transparent);
             QPainter painter(&image);
             renderer.render(&painter);
             painter.end();
             return renderer.isValid() && image.pixel(2, 2) == qRgb(255, 0, 0);
         }},
    };
    for (const auto& library : cases)
        EXPECT_FALSE(isLoaded(library.soname)) << library.soname << " is loaded before any call";
    for (const auto& library : cases) {
        EXPECT_TRUE(library.call()) << library.soname;
        EXPECT_TRUE(isLoaded(library.soname)) << library.soname;
    }
}

// Every function below is called here for the first time, so each call passes through the resolver with
// its arguments still in the caller's registers.
TEST(LazyLibrary, AFirstCallKeepsEveryKindOfArgument)
{
    gst_init(nullptr, nullptr);

    // All six integer argument registers.
    gint numerator = 0, denominator = 0;
    ASSERT_TRUE(gst_util_fraction_add(1, 2, 1, 3, &numerator, &denominator));
    EXPECT_EQ(numerator, 5);
    EXPECT_EQ(denominator, 6);

    // A floating-point argument in a vector register, then pointers.
    gst_util_double_to_fraction(0.75, &numerator, &denominator);
    EXPECT_EQ(numerator, 3);
    EXPECT_EQ(denominator, 4);

    // A variadic call, which also passes the count of vector registers it uses.
    GstCaps* caps = gst_caps_new_simple("test/x-kinds", "rate", G_TYPE_DOUBLE, 2.5, "count", G_TYPE_INT, 7,
                                        "framerate", gst_fraction_get_type(), 30, 1, nullptr);
    ASSERT_NE(caps, nullptr);
    const GstStructure* structure = gst_caps_get_structure(caps, 0);
    gdouble rate = 0;
    gint count = 0;
    EXPECT_TRUE(gst_structure_get_double(structure, "rate", &rate));
    EXPECT_EQ(rate, 2.5);
    EXPECT_TRUE(gst_structure_get_int(structure, "count", &count));
    EXPECT_EQ(count, 7);
    EXPECT_TRUE(gst_structure_get_fraction(structure, "framerate", &numerator, &denominator));
    EXPECT_EQ(numerator, 30);
    EXPECT_EQ(denominator, 1);
    gst_caps_unref(caps);

    // A 64-bit result.
    EXPECT_EQ(gst_util_uint64_scale_int(G_GUINT64_CONSTANT(1) << 40, 3, 2), G_GUINT64_CONSTANT(3) << 39);
}

TEST(LazyLibrary, ThreadsThatCallAFunctionFirstAtTheSameTimeAllReachIt)
{
    constexpr int kThreads = 16;
    std::atomic<int> waiting{kThreads};
    std::vector<gint> divisors(kThreads);
    std::vector<std::string> errors(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            waiting.fetch_sub(1);
            while (waiting.load() > 0) {
            }
            // Half of them resolve one function of one library, the others one of another, all at once.
            if (i % 2 == 0)
                divisors[i] = gst_util_greatest_common_divisor(6 * (i + 1), 4 * (i + 1));
            else
                errors[i] = pa_strerror(PA_ERR_ACCESS);
        });
    }
    for (auto& thread : threads)
        thread.join();
    for (int i = 0; i < kThreads; ++i) {
        if (i % 2 == 0)
            EXPECT_EQ(divisors[i], 2 * (i + 1)) << i;
        else
            EXPECT_EQ(errors[i], "Access denied") << i;
    }
}

extern "C" LcLazyLibrary lc_lazy_library_libpulse_so_0;

// Once loaded, a library lends every function at once: a later first call needs no look-up, which would wait
// for the loader's lock while another thread loads libraries.
TEST(LazyLibrary, TheFirstCallOfALibraryFillsTheSlotsOfAllItsFunctions)
{
    EXPECT_TRUE(std::string(pa_get_library_version()).starts_with(pa_get_headers_version()));
    const LcLazyLibrary& library = lc_lazy_library_libpulse_so_0;
    ASSERT_NE(library.handle, nullptr);
    ASSERT_GT(library.count, 100u);
    for (size_t i = 0; i < library.count; ++i)
        EXPECT_EQ(library.jumps[i], ::dlsym(library.handle, lc_lazy_name(&library, i))) << lc_lazy_name(&library, i);
}

TEST(LazyLibraryDeathTest, AMissingLibraryOrFunctionEndsTheProgramNamingIt)
{
    struct Case {
        const char* soname;
        const char* function;
        const char* message;
    };
    const Case cases[] = {
        {"libno-such-library.so.0", "gst_init", "cannot load libno-such-library.so.0 from libno-such-library.so.0"},
        {"libgstreamer-1.0.so.0", "no_such_function", "cannot load no_such_function from libgstreamer-1.0.so.0"},
    };
    for (const auto& missing : cases) {
        const unsigned starts[] = {0};
        void* jumps[] = {nullptr};
        LcLazyLibrary library{missing.soname, missing.function, starts, jumps, 1, nullptr};
        EXPECT_DEATH(lc_lazy_resolve(&library, 0), missing.message) << missing.soname;
    }
}

} // namespace
