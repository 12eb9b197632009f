#pragma once

// A client's queue of one stream, with a fixed capacity. Into a sink, the client enqueues and the provider
// takes buffers out (the count drops when it has); from a source, the framework puts frames in and the
// client dequeues them. A full queue refuses instead of waiting.

#include "platform/cmio/SampleBuffer.h"

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace lc::cmio {

class StreamBufferQueue : public std::enable_shared_from_this<StreamBufferQueue> {
public:
    // Hands a buffer towards the provider; calls `taken` (any thread, maybe before returning) once the
    // provider took it. False when it could not be sent.
    using Forwarder = std::function<bool(SampleBufferRef buffer, std::function<void()> taken)>;

    explicit StreamBufferQueue(int capacity, Forwarder forwarder = {});

    int capacity() const { return capacity_; }
    int count() const;
    bool isClosed() const;

    // Sink side: false when the queue is full or closed; the buffer is then dropped.
    bool enqueue(SampleBufferRef buffer);
    // Source side: the oldest frame, or nothing.
    SampleBufferRef dequeue();
    // Source side, for the framework: adds a frame, or drops it when the queue is full.
    bool push(SampleBufferRef buffer);

    // Runs after the count changed, on whichever thread changed it.
    void setAlteredHandler(std::function<void()> handler);
    // The connection behind the queue is gone: empty and refusing from now on.
    void close();

private:
    void altered();

    const int capacity_;
    const Forwarder forwarder_;
    mutable std::mutex mutex_;
    int inFlight_ = 0;
    std::deque<SampleBufferRef> frames_;
    bool closed_ = false;
    std::function<void()> alteredHandler_;
};

} // namespace lc::cmio
