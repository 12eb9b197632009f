#pragma once

// A small provider for the framework's own tests: one device "Test Camera" with a source and a sink
// stream, a custom text property "4cc_note_glob_0000" on the source, and a sink that takes every buffer
// and keeps it.

#include "platform/cmio/ExtensionDevice.h"
#include "platform/cmio/ExtensionFramework.h"
#include "platform/cmio/ExtensionProvider.h"

#include <atomic>
#include <mutex>
#include <vector>

namespace lc::test {

class TestProvider final : public cmio::ExtensionProviderSource, public cmio::ExtensionDeviceSource {
public:
    static constexpr const char* kDeviceName = "Test Camera";
    static const cmio::ExtensionProperty& noteProperty();
    static const cmio::PropertyAddress& noteAddress();

    TestProvider();
    ~TestProvider() override;

    std::shared_ptr<cmio::ExtensionProvider> provider;
    std::shared_ptr<cmio::ExtensionDevice> device;

    std::vector<cmio::SampleBufferRef> taken() const;
    std::size_t takenCount() const;
    // Drops the buffers taken so far (their blocks go back to whoever sent them).
    void forgetTaken();
    int sourceStarts() const { return sourceStarts_.load(); }
    bool sinkRunning() const { return sinkRunning_.load(); }
    // Sends one frame on the source stream.
    void sendOnSource(const cmio::SampleBufferRef& buffer, std::uint64_t hostTime);

    std::optional<cmio::ExtensionError> connectClient(const cmio::ClientRef& client) override;
    void disconnectClient(const cmio::ClientRef& client) override;
    cmio::PropertySet availableProperties() const override;
    cmio::ExtensionProperties providerProperties(const cmio::PropertySet& properties) override;
    std::optional<cmio::ExtensionError> setProviderProperties(const cmio::ExtensionProperties& properties) override;
    cmio::ExtensionProperties deviceProperties(const cmio::PropertySet& properties) override;
    std::optional<cmio::ExtensionError> setDeviceProperties(const cmio::ExtensionProperties& properties) override;

    std::vector<std::string> connected() const;

private:
    class Stream;
    void consume();

    std::unique_ptr<Stream> source_;
    std::unique_ptr<Stream> sink_;
    mutable std::mutex mutex_;
    std::vector<cmio::SampleBufferRef> taken_;
    std::vector<std::string> connected_;
    std::string note_ = "empty";
    cmio::ClientRef sinkClient_;
    std::atomic<int> sourceStarts_{0};
    std::atomic<bool> sinkRunning_{false};
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

} // namespace lc::test
