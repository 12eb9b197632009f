#pragma once

// An in-process host for the loopback driver modules: loads a fresh copy of a module (so each test
// starts from the driver's initial state), gives it a manual host clock and records what the driver
// tells the host.

#include "platform/hal/HalDriverInterface.h"

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace lc::test {

// The driver's fixed objects.
inline constexpr LCHalObjectID kPlugIn = 1;
inline constexpr LCHalObjectID kDevice = 2;
inline constexpr LCHalObjectID kInput = 3;
inline constexpr LCHalObjectID kOutput = 4;
inline constexpr LCHalObjectID kMute = 5;

// What each build is expected to be.
struct LoopbackBuild {
    const char* name;
    const char* modulePath;
    const char* factory;
    bool isMicrophone;
    const char* deviceName;
    const char* plugInManufacturer;
    const char* deviceUID;
    const char* modelUID;
    uint32_t outputLatency;
    uint32_t period;
};

const LoopbackBuild& speakersBuild();
const LoopbackBuild& microphoneBuild();
std::vector<LoopbackBuild> bothBuilds();
void PrintTo(const LoopbackBuild& build, std::ostream* os);

class TestHost {
public:
    struct Notice {
        LCHalObjectID object;
        LCHalPropertyAddress address;
    };
    struct Request {
        LCHalObjectID device;
        uint64_t action;
        void* info;
    };

    // Loads the module and asks the factory and QueryInterface; Initialize is left to the test unless
    // `initialize` is set.
    explicit TestHost(const LoopbackBuild& build, bool initialize = true);
    ~TestHost();
    TestHost(const TestHost&) = delete;
    TestHost& operator=(const TestHost&) = delete;

    bool loaded() const { return driver != nullptr; }
    const LCHalDriverInterface& calls() const { return **driver; }
    void* symbol(const char* name) const;
    void* factoryResult(const LCHalUUID& type) const;

    // The manual host clock, in nanoseconds (timebase 1/1 unless changed before Initialize).
    void advance(uint64_t ticks) { clock += ticks; }
    std::atomic<uint64_t> clock{5'000'000'000ull};
    uint32_t timebaseNumerator = 1;
    uint32_t timebaseDenominator = 1;

    std::vector<Notice> notices() const;
    std::vector<Request> requests() const;
    // Waits until the driver has asked for `count` configuration changes in all.
    bool waitForRequests(size_t count);
    // Hands the recorded requests back (abort), so that their blocks are freed.
    void abortRequests();
    void forgetRequest(void* info);

    // Property helpers on the global scope unless given.
    LCHalStatus get(LCHalObjectID object, uint32_t selector, uint32_t scope, uint32_t room, void* out,
                    uint32_t* outSize, uint32_t qualifierSize = 0, const void* qualifier = nullptr) const;
    LCHalStatus set(LCHalObjectID object, uint32_t selector, uint32_t scope, uint32_t size, const void* data) const;
    template <typename T>
    T value(LCHalObjectID object, uint32_t selector, uint32_t scope = kLCHalScopeGlobal) const
    {
        T result{};
        uint32_t size = 0;
        get(object, selector, scope, sizeof result, &result, &size);
        return result;
    }

    LCHalDriverRef driver = nullptr;
    LCHalHostInterface host{};

private:
    static LCHalStatus propertiesChanged(const LCHalHostInterface* host, LCHalObjectID object, uint32_t count,
                                         const LCHalPropertyAddress* addresses);
    static LCHalStatus requestChange(const LCHalHostInterface* host, LCHalObjectID device, uint64_t action,
                                     void* info);
    static uint64_t clockTime(const LCHalHostInterface* host);
    static void clockTimebase(const LCHalHostInterface* host, uint32_t* numerator, uint32_t* denominator);

    std::string copyPath_;
    void* handle_ = nullptr;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Notice> notices_;
    std::vector<Request> requests_;
    size_t requestCount_ = 0;
};

// A stream format as the drivers take it.
LCHalStreamFormat floatFormat(double rate, uint32_t channels);

} // namespace lc::test
