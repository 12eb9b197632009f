#pragma once

// One loaded loopback driver module: its factory, its driver table, and the host interface we give it
// (property-change notices, configuration-change requests and the monotonic host clock).

#include "platform/hal/HalDriverInterface.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace lc::audiohost {

class DriverModule {
public:
    // Loads `path`, calls `factoryName` and initialises the driver; empty with `error` set on failure.
    static std::unique_ptr<DriverModule> load(const std::string& path, const std::string& factoryName,
                                              std::string* error);
    ~DriverModule();
    DriverModule(const DriverModule&) = delete;
    DriverModule& operator=(const DriverModule&) = delete;

    LCHalDriverRef driver() const { return driver_; }
    const LCHalDriverInterface& calls() const { return **driver_; }

    std::string stringProperty(LCHalObjectID object, uint32_t selector) const;
    uint32_t uint32Property(LCHalObjectID object, uint32_t selector, uint32_t scope) const;
    bool streamFormat(LCHalObjectID stream, LCHalStreamFormat& format) const;
    const std::string& name() const { return name_; }

    // Called (from the driver's own thread) when the driver asks for a configuration change.
    void setChangeRequested(std::function<void()> wake);
    // Hands every waiting change back to the driver: performed, or aborted (for example on exit).
    // Returns how many were performed.
    int performPendingChanges();
    void abortPendingChanges();

private:
    DriverModule() = default;
    static LCHalStatus propertiesChanged(const LCHalHostInterface* host, LCHalObjectID object, uint32_t count,
                                         const LCHalPropertyAddress* addresses);
    static LCHalStatus requestChange(const LCHalHostInterface* host, LCHalObjectID device, uint64_t action,
                                     void* info);
    static uint64_t hostClockTime(const LCHalHostInterface* host);
    static void hostClockTimebase(const LCHalHostInterface* host, uint32_t* numerator, uint32_t* denominator);

    struct Change {
        LCHalObjectID device;
        uint64_t action;
        void* info;
    };

    void* handle_ = nullptr;
    LCHalDriverRef driver_ = nullptr;
    LCHalHostInterface host_{};
    std::string name_;
    std::mutex mutex_;
    std::vector<Change> pending_;
    std::function<void()> wake_;
};

} // namespace lc::audiohost
