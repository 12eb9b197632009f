#include "TestHost.h"

#include <chrono>
#include <dlfcn.h>
#include <filesystem>
#include <ostream>
#include <unistd.h>

namespace lc::test {

namespace {

// Requests come from the driver's own thread right away; the limit only guards against a hang.
constexpr auto kRequestLimit = std::chrono::seconds(10);

const LoopbackBuild kSpeakers{"Speakers",
                              LC_SPEAKERS_MODULE,
                              "Lumacaster2Speakers_Create",
                              false,
                              "Lumacaster 2 Speakers",
                              "Lumacaster 2 Speakers",
                              "com.Vexa.Lumacaster2SpeakersDevice_v001",
                              "com.Vexa.Lumacaster2SpeakersDevice",
                              1536,
                              2048};
const LoopbackBuild kMicrophone{"Microphone",
                                LC_MICROPHONE_MODULE,
                                "Lumacaster2Microphone_Create",
                                true,
                                "Lumacaster 2 Microphone",
                                "Lumacaster Mic",
                                "com.Vexa.Lumacaster2MicrophoneDevice_v001",
                                "com.Vexa.Lumacaster2MicrophoneDevice",
                                256,
                                8192};

} // namespace

const LoopbackBuild& speakersBuild()
{
    return kSpeakers;
}

const LoopbackBuild& microphoneBuild()
{
    return kMicrophone;
}

std::vector<LoopbackBuild> bothBuilds()
{
    return {kSpeakers, kMicrophone};
}

void PrintTo(const LoopbackBuild& build, std::ostream* os)
{
    *os << build.name;
}

LCHalStreamFormat floatFormat(double rate, uint32_t channels)
{
    LCHalStreamFormat format{};
    format.sampleRate = rate;
    format.formatID = kLCHalFormatLinearPCM;
    format.formatFlags = kLCHalFormatFlagIsFloat | kLCHalFormatFlagIsPacked;
    format.bytesPerPacket = 4 * channels;
    format.framesPerPacket = 1;
    format.bytesPerFrame = 4 * channels;
    format.channelsPerFrame = channels;
    format.bitsPerChannel = 32;
    return format;
}

TestHost::TestHost(const LoopbackBuild& build, bool initialize)
{
    // A copy of its own: dlopen of the same file would share the driver state between tests.
    static std::atomic<int> copies{0};
    copyPath_ = std::filesystem::temp_directory_path()
        / ("lc-loopback-" + std::to_string(getpid()) + "-" + std::to_string(copies++) + ".so");
    std::filesystem::copy_file(build.modulePath, copyPath_, std::filesystem::copy_options::overwrite_existing);
    handle_ = dlopen(copyPath_.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_)
        return;
    auto factory = reinterpret_cast<LCHalFactoryFunction>(dlsym(handle_, build.factory));
    if (!factory)
        return;
    const LCHalUUID plugInType = LC_HAL_PLUGIN_TYPE_UUID;
    void* unknown = factory(nullptr, &plugInType);
    if (!unknown)
        return;
    const LCHalUUID driverInterface = LC_HAL_DRIVER_INTERFACE_UUID;
    void* out = nullptr;
    if ((*static_cast<LCHalDriverInterface**>(unknown))->QueryInterface(unknown, &driverInterface, &out) != 0)
        return;
    driver = static_cast<LCHalDriverRef>(out);
    host = {propertiesChanged, requestChange, clockTime, clockTimebase, this};
    if (initialize)
        calls().Initialize(driver, &host);
}

TestHost::~TestHost()
{
    abortRequests();
    if (handle_)
        dlclose(handle_);
    std::error_code ignored;
    std::filesystem::remove(copyPath_, ignored);
}

void* TestHost::symbol(const char* name) const
{
    return handle_ ? dlsym(handle_, name) : nullptr;
}

void* TestHost::factoryResult(const LCHalUUID& type) const
{
    for (const char* name : {"Lumacaster2Speakers_Create", "Lumacaster2Microphone_Create"}) {
        if (auto factory = reinterpret_cast<LCHalFactoryFunction>(symbol(name)))
            return factory(nullptr, &type);
    }
    return nullptr;
}

std::vector<TestHost::Notice> TestHost::notices() const
{
    std::lock_guard lock(mutex_);
    return notices_;
}

std::vector<TestHost::Request> TestHost::requests() const
{
    std::lock_guard lock(mutex_);
    return requests_;
}

bool TestHost::waitForRequests(size_t count)
{
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kRequestLimit, [&] { return requestCount_ >= count; });
}

void TestHost::abortRequests()
{
    std::vector<Request> pending;
    {
        std::lock_guard lock(mutex_);
        pending.swap(requests_);
    }
    for (const Request& r : pending)
        calls().AbortDeviceConfigurationChange(driver, r.device, r.action, r.info);
}

void TestHost::forgetRequest(void* info)
{
    std::lock_guard lock(mutex_);
    std::erase_if(requests_, [info](const Request& r) { return r.info == info; });
}

LCHalStatus TestHost::get(LCHalObjectID object, uint32_t selector, uint32_t scope, uint32_t room, void* out,
                          uint32_t* outSize, uint32_t qualifierSize, const void* qualifier) const
{
    const LCHalPropertyAddress address{selector, scope, kLCHalElementMain};
    return calls().GetPropertyData(driver, object, getpid(), &address, qualifierSize, qualifier, room, outSize, out);
}

LCHalStatus TestHost::set(LCHalObjectID object, uint32_t selector, uint32_t scope, uint32_t size,
                          const void* data) const
{
    const LCHalPropertyAddress address{selector, scope, kLCHalElementMain};
    return calls().SetPropertyData(driver, object, getpid(), &address, 0, nullptr, size, data);
}

LCHalStatus TestHost::propertiesChanged(const LCHalHostInterface* host, LCHalObjectID object, uint32_t count,
                                        const LCHalPropertyAddress* addresses)
{
    auto* self = static_cast<TestHost*>(host->context);
    std::lock_guard lock(self->mutex_);
    for (uint32_t i = 0; i < count; ++i)
        self->notices_.push_back({object, addresses[i]});
    return kLCHalNoError;
}

LCHalStatus TestHost::requestChange(const LCHalHostInterface* host, LCHalObjectID device, uint64_t action,
                                    void* info)
{
    auto* self = static_cast<TestHost*>(host->context);
    {
        std::lock_guard lock(self->mutex_);
        self->requests_.push_back({device, action, info});
        ++self->requestCount_;
    }
    self->changed_.notify_all();
    return kLCHalNoError;
}

uint64_t TestHost::clockTime(const LCHalHostInterface* host)
{
    return static_cast<TestHost*>(host->context)->clock.load();
}

void TestHost::clockTimebase(const LCHalHostInterface* host, uint32_t* numerator, uint32_t* denominator)
{
    auto* self = static_cast<TestHost*>(host->context);
    *numerator = self->timebaseNumerator;
    *denominator = self->timebaseDenominator;
}

} // namespace lc::test
