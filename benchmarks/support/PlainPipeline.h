#pragma once

// The start of the benchmarks' plain reference programs, which take the port of their fake board as their
// one argument: GStreamer set up and one pipeline made from its description, or the reason why not on stderr.

#include <gst/gst.h>

#include <cstdio>

namespace lc::bench {

inline GstElement* launchPlainPipeline(int& argc, char**& argv, const char* description)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s PORT\n", argv[0]);
        return nullptr;
    }
    gst_init(&argc, &argv);
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(description, &error);
    if (!pipeline)
        std::fprintf(stderr, "%s: %s\n", argv[0], error ? error->message : "no pipeline");
    if (error)
        g_error_free(error);
    return pipeline;
}

} // namespace lc::bench
