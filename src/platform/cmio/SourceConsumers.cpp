#include "platform/cmio/SourceConsumers.h"

#include "platform/foundation/Log.h"

#include <unistd.h>

namespace lc::cmio {

SourceConsumers::SourceConsumers(ExtensionFramework& framework, ObjectId sourceStream)
    : framework_(framework), stream_(sourceStream), queue_(QStringLiteral("cmio.consumers"))
{
}

SourceConsumers::~SourceConsumers()
{
    queue_.sync([this] {
        for (auto& [output, consumers] : clients_)
            for (auto& [name, client] : consumers)
                framework_.disconnectClient(client);
        clients_.clear();
        count_ = 0;
    });
}

void SourceConsumers::setConsumers(const std::string& output, const std::set<std::string>& consumers)
{
    queue_.async([this, output, consumers] { apply(output, consumers); });
}

void SourceConsumers::drain()
{
    queue_.sync([] {});
}

void SourceConsumers::apply(const std::string& output, const std::set<std::string>& consumers)
{
    auto& known = clients_[output];
    for (auto it = known.begin(); it != known.end();) {
        if (consumers.count(it->first)) {
            ++it;
            continue;
        }
        LC_LOG_INFO("[SourceConsumers] {} stopped reading the camera", it->first);
        framework_.disconnectClient(it->second); // stops its start
        it = known.erase(it);
        --count_;
    }
    for (const auto& name : consumers) {
        if (known.count(name))
            continue;
        auto client = framework_.connectClient({0, getuid(), name});
        if (!client)
            continue;
        const CameraStatus status = framework_.startStream(client, stream_);
        if (status != CameraStatus::ok) {
            LC_LOG_WARN("[SourceConsumers] cannot start the camera for {}: {}", name, describe(status));
            framework_.disconnectClient(client);
            continue;
        }
        LC_LOG_INFO("[SourceConsumers] {} reads the camera", name);
        known[name] = std::move(client);
        ++count_;
    }
}

} // namespace lc::cmio
