#pragma once

// Turns the consumers of a published source stream (PipeWire nodes linked to the camera node, an open
// loopback video device) into clients of the framework, each holding one start of the source stream, so
// that the provider counts them like any other client. Changes are handed over from any thread without
// waiting and applied in order on a queue of their own.

#include "platform/cmio/ExtensionFramework.h"
#include "platform/foundation/SerialQueue.h"

#include <atomic>
#include <map>
#include <set>
#include <string>

namespace lc::cmio {

class SourceConsumers {
public:
    SourceConsumers(ExtensionFramework& framework, ObjectId sourceStream);
    // Every consumer still counted leaves.
    ~SourceConsumers();
    SourceConsumers(const SourceConsumers&) = delete;
    SourceConsumers& operator=(const SourceConsumers&) = delete;

    // The consumers one output has now, by name ("pipewire node 57"); the output's earlier ones not named
    // here leave.
    void setConsumers(const std::string& output, const std::set<std::string>& consumers);

    int count() const { return count_.load(); }
    // Returns once every change handed over so far has reached the framework.
    void drain();

private:
    void apply(const std::string& output, const std::set<std::string>& consumers);

    ExtensionFramework& framework_;
    const ObjectId stream_;
    std::map<std::string, std::map<std::string, ClientRef>> clients_; // output -> consumer -> client
    std::atomic<int> count_{0};
    SerialQueue queue_;
};

} // namespace lc::cmio
