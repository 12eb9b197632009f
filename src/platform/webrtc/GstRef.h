#pragma once

// Owners of GStreamer and GLib references, so that every path gives back what it took exactly once.
// A GstRef holds one reference: `take` adopts one the caller already owns (what a "transfer full"
// call returns), `ref` adds one to a borrowed pointer, and gstSink owns a newly made, floating object.

#ifndef GST_USE_UNSTABLE_API
#define GST_USE_UNSTABLE_API // webrtcbin's library still calls itself unstable
#endif
#include <gst/gst.h>
#include <gst/sdp/sdp.h>
#include <gst/webrtc/webrtc.h>

#include <QString>

#include <cstddef>
#include <utility>

namespace lc {

template <typename T, auto Release, auto AddRef = nullptr>
class GstRef {
public:
    GstRef() = default;
    GstRef(std::nullptr_t) {}
    ~GstRef() { reset(); }
    GstRef(GstRef&& other) noexcept : ptr_(std::exchange(other.ptr_, nullptr)) {}
    GstRef& operator=(GstRef&& other) noexcept
    {
        if (this != &other) {
            reset();
            ptr_ = std::exchange(other.ptr_, nullptr);
        }
        return *this;
    }
    GstRef(const GstRef&) = delete;
    GstRef& operator=(const GstRef&) = delete;

    static GstRef take(T* owned)
    {
        GstRef result;
        result.ptr_ = owned;
        return result;
    }

    static GstRef ref(T* borrowed)
        requires(AddRef != nullptr)
    {
        GstRef result;
        result.ptr_ = borrowed ? static_cast<T*>(AddRef(borrowed)) : nullptr;
        return result;
    }

    T* get() const { return ptr_; }
    T* operator->() const { return ptr_; }
    explicit operator bool() const { return ptr_ != nullptr; }

    // Hands the reference to a call that takes it over.
    [[nodiscard]] T* release() { return std::exchange(ptr_, nullptr); }

    void reset()
    {
        if (T* old = std::exchange(ptr_, nullptr))
            Release(old);
    }

    // The slot for a C out-parameter that returns a reference (g_object_get, gst_structure_get...).
    T** out()
    {
        reset();
        return &ptr_;
    }

private:
    T* ptr_ = nullptr;
};

// Out-of-line forms of GStreamer's static inline ref/unref, so that the owner types are the same in
// every file.
inline void gstUnrefCaps(GstCaps* caps) { gst_caps_unref(caps); }
inline GstCaps* gstRefCaps(GstCaps* caps) { return gst_caps_ref(caps); }
inline void gstUnrefSample(GstSample* sample) { gst_sample_unref(sample); }
inline void gstUnrefBuffer(GstBuffer* buffer) { gst_buffer_unref(buffer); }
inline void gstUnrefPromise(GstPromise* promise) { gst_promise_unref(promise); }
inline void gstUnrefMessage(GstMessage* message) { gst_message_unref(message); }
inline void gstFreeText(gchar* text) { g_free(text); }

template <typename T>
using GstObjectRef = GstRef<T, gst_object_unref, gst_object_ref>;
using GstElementRef = GstObjectRef<GstElement>;

// Owns a newly made GstObject: its floating reference becomes ours.
template <typename T>
GstObjectRef<T> gstSink(T* floating)
{
    return GstObjectRef<T>::take(floating ? static_cast<T*>(gst_object_ref_sink(floating)) : nullptr);
}

using GstPadRef = GstObjectRef<GstPad>;
using GstBusRef = GstObjectRef<GstBus>;
using GstTransceiverRef = GstObjectRef<GstWebRTCRTPTransceiver>;
using GstCapsRef = GstRef<GstCaps, gstUnrefCaps, gstRefCaps>;
using GstSampleRef = GstRef<GstSample, gstUnrefSample>;
using GstBufferRef = GstRef<GstBuffer, gstUnrefBuffer>;
using GstPromiseRef = GstRef<GstPromise, gstUnrefPromise>;
using GstMessageRef = GstRef<GstMessage, gstUnrefMessage>;
using GstDescriptionRef = GstRef<GstWebRTCSessionDescription, gst_webrtc_session_description_free>;
using GstSdpMessageRef = GstRef<GstSDPMessage, gst_sdp_message_free>;
using GstStructureRef = GstRef<GstStructure, gst_structure_free>;
using GTextRef = GstRef<gchar, gstFreeText>;
using GErrorRef = GstRef<GError, g_error_free>;

// The text of a GLib string we own, which is freed.
inline QString takeText(GTextRef text)
{
    return QString::fromUtf8(text.get());
}

inline QString errorText(const GErrorRef& error)
{
    return error ? QString::fromUtf8(error->message) : QStringLiteral("unknown error");
}

} // namespace lc
