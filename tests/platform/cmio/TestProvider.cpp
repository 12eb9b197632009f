#include "TestProvider.h"

namespace lc::test {

using namespace cmio;

class TestProvider::Stream final : public ExtensionStreamSource {
public:
    Stream(TestProvider& owner, StreamDirection direction) : owner_(owner), direction_(direction)
    {
        stream = ExtensionStream::make(direction == StreamDirection::source ? "Test.Source" : "Test.Sink",
            makeUUIDString(), direction, StreamClockType::hostTime, this);
    }
    std::shared_ptr<ExtensionStream> stream;

    std::vector<StreamFormat> formats() const override
    {
        return {StreamFormat{VideoFormatDescription{pixelFormat::bgra, 64, 32}, MediaTime::make(1, 30), MediaTime::make(1, 30), {}}};
    }
    PropertySet availableProperties() const override
    {
        if (direction_ == StreamDirection::sink)
            return {extensionProperty::streamSinkBufferQueueSize};
        return {noteProperty(), extensionProperty::streamFrameDuration};
    }
    ExtensionProperties streamProperties(const PropertySet& properties) override
    {
        ExtensionProperties result;
        if (properties.count(extensionProperty::streamSinkBufferQueueSize))
            result.setValue(extensionProperty::streamSinkBufferQueueSize, std::int64_t{2});
        if (properties.count(extensionProperty::streamFrameDuration))
            result.setState(extensionProperty::streamFrameDuration, {MediaTime::make(1, 30), true});
        if (properties.count(noteProperty())) {
            std::lock_guard lock(owner_.mutex_);
            result.setValue(noteProperty(), owner_.note_);
        }
        return result;
    }
    std::optional<ExtensionError> setStreamProperties(const ExtensionProperties& properties) override
    {
        if (const auto state = properties.state(noteProperty())) {
            const auto* text = std::get_if<std::string>(&state->value);
            if (!text)
                return ExtensionError{ExtensionError::Code::invalidArgument, "text only"};
            std::lock_guard lock(owner_.mutex_);
            owner_.note_ = *text;
        }
        return std::nullopt;
    }
    bool authorizedToStartStream(const ClientRef& client) override
    {
        if (direction_ == StreamDirection::sink) {
            std::lock_guard lock(owner_.mutex_);
            owner_.sinkClient_ = client;
        }
        return true;
    }
    std::optional<ExtensionError> startStream() override
    {
        if (direction_ == StreamDirection::source) {
            ++owner_.sourceStarts_;
        } else if (!owner_.sinkRunning_.exchange(true)) {
            owner_.consume();
        }
        return std::nullopt;
    }
    std::optional<ExtensionError> stopStream() override
    {
        if (direction_ == StreamDirection::source)
            --owner_.sourceStarts_;
        else
            owner_.sinkRunning_ = false;
        return std::nullopt;
    }

private:
    TestProvider& owner_;
    StreamDirection direction_;
};

const ExtensionProperty& TestProvider::noteProperty()
{
    static const ExtensionProperty property = extensionProperty::custom("4cc_note_glob_0000");
    return property;
}

const PropertyAddress& TestProvider::noteAddress()
{
    static const PropertyAddress address{makeFourCharCode("note"), propertyScope::global, 0};
    return address;
}

TestProvider::TestProvider()
{
    provider = std::make_shared<ExtensionProvider>(this, nullptr);
    device = ExtensionDevice::make(kDeviceName, makeUUIDString(), "legacy", this);
    source_ = std::make_unique<Stream>(*this, StreamDirection::source);
    sink_ = std::make_unique<Stream>(*this, StreamDirection::sink);
    device->addStream(source_->stream);
    device->addStream(sink_->stream);
    provider->addDevice(device);
}

TestProvider::~TestProvider()
{
    alive_.reset();
}

void TestProvider::consume()
{
    ClientRef client;
    {
        std::lock_guard lock(mutex_);
        client = sinkClient_;
    }
    std::weak_ptr<int> alive = alive_;
    sink_->stream->consumeSampleBufferFromClient(client,
        [this, alive](SampleBufferRef buffer, std::uint64_t, std::uint32_t, bool, std::optional<ExtensionError>) {
            if (alive.expired())
                return;
            if (buffer) {
                std::lock_guard lock(mutex_);
                taken_.push_back(buffer);
            }
            if (sinkRunning_.load() && buffer)
                consume();
            else
                sinkRunning_ = false;
        });
}

std::vector<SampleBufferRef> TestProvider::taken() const
{
    std::lock_guard lock(mutex_);
    return taken_;
}

std::size_t TestProvider::takenCount() const
{
    std::lock_guard lock(mutex_);
    return taken_.size();
}

void TestProvider::forgetTaken()
{
    std::lock_guard lock(mutex_);
    taken_.clear();
}

void TestProvider::sendOnSource(const SampleBufferRef& buffer, std::uint64_t hostTime)
{
    source_->stream->sendSampleBuffer(buffer, 0, hostTime);
}

std::optional<ExtensionError> TestProvider::connectClient(const ClientRef& client)
{
    std::lock_guard lock(mutex_);
    connected_.push_back(client->name);
    return std::nullopt;
}

void TestProvider::disconnectClient(const ClientRef& client)
{
    std::lock_guard lock(mutex_);
    std::erase(connected_, client->name);
}

std::vector<std::string> TestProvider::connected() const
{
    std::lock_guard lock(mutex_);
    return connected_;
}

PropertySet TestProvider::availableProperties() const
{
    return {extensionProperty::providerManufacturer};
}

ExtensionProperties TestProvider::providerProperties(const PropertySet&)
{
    ExtensionProperties result;
    result.setValue(extensionProperty::providerManufacturer, std::string("Tests"));
    return result;
}

std::optional<ExtensionError> TestProvider::setProviderProperties(const ExtensionProperties&)
{
    return std::nullopt;
}

ExtensionProperties TestProvider::deviceProperties(const PropertySet&)
{
    return {};
}

std::optional<ExtensionError> TestProvider::setDeviceProperties(const ExtensionProperties&)
{
    return std::nullopt;
}

} // namespace lc::test
