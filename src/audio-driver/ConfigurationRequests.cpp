#include "audio-driver/ConfigurationRequests.h"

#include "audio-driver/BuildConstants.h"

namespace lc::loopback {

ConfigurationRequests::~ConfigurationRequests()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (worker_.joinable())
        worker_.join();
    // Requests the host never saw: their blocks are still ours.
    for (const Pending& p : pending_)
        delete p.format;
}

void ConfigurationRequests::request(const LCHalHostInterface* host, const LCHalStreamFormat& format)
{
    if (!host || !host->RequestDeviceConfigurationChange)
        return;
    std::lock_guard lock(mutex_);
    if (stopping_)
        return;
    pending_.push_back({host, new LCHalStreamFormat(format)});
    if (!worker_.joinable())
        worker_ = std::thread([this] { run(); });
    wake_.notify_one();
}

void ConfigurationRequests::run()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !pending_.empty(); });
        if (stopping_)
            return;
        const Pending next = pending_.front();
        pending_.pop_front();
        lock.unlock();
        // Once accepted, the host owns the block and gives it back through perform or abort.
        const LCHalStatus status = next.host->RequestDeviceConfigurationChange(
            next.host, kDeviceObject, kLCHalConfigurationChangeFormat, next.format);
        if (status != kLCHalNoError)
            delete next.format; // refused: the block never became the host's

        lock.lock();
    }
}

} // namespace lc::loopback
