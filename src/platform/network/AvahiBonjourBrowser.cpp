#include "platform/network/AvahiBonjourBrowser.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"

#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-common/thread-watch.h>
#include <avahi-common/timeval.h>

#include <net/if.h>

#include <map>

namespace lc {

namespace {

const QString kDaemonNotRunning =
    QStringLiteral("the Avahi daemon is not running; boards announced with Bonjour are not found until it starts");

QString avahiText(int error)
{
    return QString::fromUtf8(avahi_strerror(error));
}

QString addressText(const AvahiAddress& address, AvahiIfIndex interface)
{
    char buffer[AVAHI_ADDRESS_STR_MAX] = {};
    avahi_address_snprint(buffer, sizeof buffer, &address);
    QString text = QString::fromLatin1(buffer);
    // A link-local IPv6 address means nothing without its interface.
    const bool linkLocal = address.proto == AVAHI_PROTO_INET6 && address.data.ipv6.address[0] == 0xfe
        && (address.data.ipv6.address[1] & 0xc0) == 0x80;
    if (linkLocal && interface > 0) {
        char name[IF_NAMESIZE] = {};
        if (if_indextoname(static_cast<unsigned>(interface), name))
            text += QLatin1Char('%') + QString::fromLocal8Bit(name);
    }
    return text;
}

} // namespace

// State shared with Avahi's thread. Fields under "avahi" are touched only there or with the poll locked;
// fields under "main" only on the main thread.
struct AvahiBonjourBrowser::Core : std::enable_shared_from_this<Core> {
    struct ResolveContext {
        Core* core;
        ResolveId id;
        BonjourInstance instance;
        AvahiServiceResolver* resolver = nullptr;
        AvahiTimeout* retry = nullptr;
        int attempts = 0;
    };

    // avahi-client drops a resolver's answer that the daemon sends before the client has learnt the
    // resolver's object path, which happens with records the daemon has at hand. Such a resolver never
    // answers; asking again a few times gets the answer.
    static constexpr int kResolveAttempts = 4;
    static constexpr unsigned kRetryAfterMs = 1000;

    // avahi
    AvahiThreadedPoll* poll = nullptr;
    AvahiClient* client = nullptr;
    AvahiServiceBrowser* browser = nullptr;
    QByteArray browseType;
    QByteArray browseDomain;
    bool wantBrowse = false;
    quint64 browseGeneration = 0;
    std::map<ResolveId, std::unique_ptr<ResolveContext>> resolvers;

    // main
    Listener listener;
    quint64 listenerGeneration = 0;
    std::map<ResolveId, ResolveHandler> handlers;
    QString reason;
    ResolveId nextResolveId = 1;

    void lock() { avahi_threaded_poll_lock(poll); }
    void unlock() { avahi_threaded_poll_unlock(poll); }

    void toMain(std::function<void(Core&)> work)
    {
        MainQueue::async([weak = weak_from_this(), work = std::move(work)] {
            if (auto core = weak.lock())
                work(*core);
        });
    }

    void setReason(const QString& text)
    {
        toMain([text](Core& core) {
            if (core.reason == text)
                return;
            core.reason = text;
            if (text.isEmpty()) {
                LC_LOG_INFO("[Bonjour] Avahi daemon available");
                return;
            }
            LC_LOG_ERROR("[Bonjour] Browsing unavailable: {}", text);
            if (core.listener.unavailable)
                core.listener.unavailable(text);
        });
    }

    // avahi thread or poll locked
    void startBrowser(AvahiClient* owner)
    {
        if (browser) {
            avahi_service_browser_free(browser);
            browser = nullptr;
        }
        if (!wantBrowse || !owner || avahi_client_get_state(owner) != AVAHI_CLIENT_S_RUNNING)
            return;
        browser = avahi_service_browser_new(owner, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, browseType.constData(),
                                            browseDomain.isEmpty() ? nullptr : browseDomain.constData(),
                                            AvahiLookupFlags(0), &Core::onBrowse, this);
        if (!browser)
            setReason(QStringLiteral("Avahi refused to browse: ") + avahiText(avahi_client_errno(owner)));
    }

    void release(ResolveContext& context)
    {
        if (context.retry)
            avahi_threaded_poll_get(poll)->timeout_free(context.retry);
        context.retry = nullptr;
        if (context.resolver)
            avahi_service_resolver_free(context.resolver);
        context.resolver = nullptr;
    }

    bool startResolver(ResolveContext& context)
    {
        release(context);
        ++context.attempts;
        const QByteArray name = context.instance.name.toUtf8();
        const QByteArray type = context.instance.type.toUtf8();
        const QByteArray domain = context.instance.domain.toUtf8();
        // Boards are reached over IPv4, and Avahi hands back one address: ask for the IPv4 one.
        if (client)
            context.resolver = avahi_service_resolver_new(
                client, context.instance.interfaceIndex, context.instance.protocol, name.constData(),
                type.constData(), domain.isEmpty() ? nullptr : domain.constData(), AVAHI_PROTO_INET,
                AvahiLookupFlags(0), &Core::onResolve, &context);
        if (context.resolver && context.attempts < kResolveAttempts) {
            struct timeval due {};
            avahi_elapse_time(&due, kRetryAfterMs, 0);
            const AvahiPoll* api = avahi_threaded_poll_get(poll);
            context.retry = api->timeout_new(api, &due, &Core::onRetry, &context);
        }
        return context.resolver != nullptr;
    }

    static void onRetry(AvahiTimeout*, void* userdata)
    {
        auto* context = static_cast<ResolveContext*>(userdata);
        Core* core = context->core;
        avahi_threaded_poll_get(core->poll)->timeout_free(context->retry);
        context->retry = nullptr;
        if (!core->startResolver(*context)) {
            const ResolveId id = context->id;
            const QString error = avahiText(avahi_client_errno(core->client));
            core->resolvers.erase(id);
            core->toMain([id, error](Core& main) { main.finishResolve(id, std::nullopt, error); });
        }
    }

    void failAllResolves(const QString& error)
    {
        for (auto& [id, context] : resolvers) {
            release(*context);
            const ResolveId failed = id;
            toMain([failed, error](Core& core) { core.finishResolve(failed, std::nullopt, error); });
        }
        resolvers.clear();
    }

    // main
    void finishResolve(ResolveId id, std::optional<BonjourResolution> resolution, const QString& error)
    {
        auto found = handlers.find(id);
        if (found == handlers.end())
            return;
        ResolveHandler handler = std::move(found->second);
        handlers.erase(found);
        if (handler)
            handler(std::move(resolution), error);
    }

    static void onClient(AvahiClient* client, AvahiClientState state, void* userdata)
    {
        auto* core = static_cast<Core*>(userdata);
        switch (state) {
        case AVAHI_CLIENT_S_RUNNING:
            core->setReason({});
            core->startBrowser(client);
            break;
        case AVAHI_CLIENT_CONNECTING:
            core->setReason(kDaemonNotRunning);
            break;
        case AVAHI_CLIENT_FAILURE: {
            const int error = avahi_client_errno(client);
            if (core->browser) {
                avahi_service_browser_free(core->browser);
                core->browser = nullptr;
            }
            core->failAllResolves(avahiText(error));
            core->setReason(error == AVAHI_ERR_DISCONNECTED ? kDaemonNotRunning
                                                             : QStringLiteral("Avahi failed: ") + avahiText(error));
            if (error == AVAHI_ERR_DISCONNECTED) {
                // A client cannot be freed from its own callback: make a new one on the next turn.
                const AvahiPoll* api = avahi_threaded_poll_get(core->poll);
                struct timeval now {};
                avahi_elapse_time(&now, 0, 0);
                api->timeout_new(api, &now, &Core::onReconnect, core);
            }
            break;
        }
        case AVAHI_CLIENT_S_REGISTERING:
        case AVAHI_CLIENT_S_COLLISION:
            break;
        }
    }

    static void onReconnect(AvahiTimeout* timeout, void* userdata)
    {
        auto* core = static_cast<Core*>(userdata);
        avahi_threaded_poll_get(core->poll)->timeout_free(timeout);
        if (core->client)
            avahi_client_free(core->client);
        core->client = nullptr;
        int error = 0;
        core->client = avahi_client_new(avahi_threaded_poll_get(core->poll), AVAHI_CLIENT_NO_FAIL, &Core::onClient,
                                        core, &error);
        if (!core->client)
            core->setReason(QStringLiteral("Avahi client unavailable: ") + avahiText(error));
    }

    static void onBrowse(AvahiServiceBrowser*, AvahiIfIndex interface, AvahiProtocol protocol,
                         AvahiBrowserEvent event, const char* name, const char* type, const char* domain,
                         AvahiLookupResultFlags, void* userdata)
    {
        auto* core = static_cast<Core*>(userdata);
        const quint64 generation = core->browseGeneration;
        if (event == AVAHI_BROWSER_FAILURE) {
            core->setReason(QStringLiteral("Avahi browsing failed: ")
                            + avahiText(avahi_client_errno(core->client)));
            return;
        }
        if (event != AVAHI_BROWSER_NEW && event != AVAHI_BROWSER_REMOVE)
            return;
        BonjourInstance instance{QString::fromUtf8(name), QString::fromUtf8(type), QString::fromUtf8(domain),
                                 interface, protocol};
        const bool found = event == AVAHI_BROWSER_NEW;
        core->toMain([generation, found, instance](Core& main) {
            if (generation != main.listenerGeneration)
                return;
            const auto& deliver = found ? main.listener.found : main.listener.removed;
            if (deliver)
                deliver(instance);
        });
    }

    static void onResolve(AvahiServiceResolver*, AvahiIfIndex interface, AvahiProtocol, AvahiResolverEvent event,
                          const char*, const char*, const char*, const char*, const AvahiAddress* address,
                          uint16_t port, AvahiStringList* txt, AvahiLookupResultFlags, void* userdata)
    {
        auto* context = static_cast<ResolveContext*>(userdata);
        Core* core = context->core;
        const ResolveId id = context->id;
        std::optional<BonjourResolution> resolution;
        QString error;
        if (event == AVAHI_RESOLVER_FOUND) {
            resolution.emplace();
            if (address)
                resolution->addresses.append(addressText(*address, interface));
            resolution->port = port;
            resolution->hasTxt = txt != nullptr;
            resolution->txt = AvahiBonjourBrowser::txtEntries(txt);
        } else {
            error = avahiText(avahi_client_errno(core->client));
        }
        core->release(*context);
        core->resolvers.erase(id); // frees the context
        core->toMain([id, resolution, error](Core& main) { main.finishResolve(id, resolution, error); });
    }
};

AvahiBonjourBrowser::AvahiBonjourBrowser() : core_(std::make_shared<Core>())
{
    core_->poll = avahi_threaded_poll_new();
    if (!core_->poll) {
        core_->reason = QStringLiteral("Avahi could not start its event loop");
        LC_LOG_ERROR("[Bonjour] Browsing unavailable: {}", core_->reason);
        return;
    }
    int error = 0;
    // NO_FAIL: without a daemon the client waits in the connecting state until one appears.
    core_->client = avahi_client_new(avahi_threaded_poll_get(core_->poll), AVAHI_CLIENT_NO_FAIL, &Core::onClient,
                                     core_.get(), &error);
    if (!core_->client) {
        core_->reason = QStringLiteral("Avahi client unavailable: ") + avahiText(error);
        LC_LOG_ERROR("[Bonjour] Browsing unavailable: {}", core_->reason);
    } else if (avahi_client_get_state(core_->client) == AVAHI_CLIENT_CONNECTING) {
        core_->reason = kDaemonNotRunning;
        LC_LOG_ERROR("[Bonjour] Browsing unavailable: {}", core_->reason);
    }
    avahi_threaded_poll_start(core_->poll);
}

AvahiBonjourBrowser::~AvahiBonjourBrowser()
{
    if (!core_->poll)
        return;
    avahi_threaded_poll_stop(core_->poll);
    for (auto& [id, context] : core_->resolvers)
        core_->release(*context);
    core_->resolvers.clear();
    if (core_->browser)
        avahi_service_browser_free(core_->browser);
    if (core_->client)
        avahi_client_free(core_->client);
    avahi_threaded_poll_free(core_->poll);
}

void AvahiBonjourBrowser::browse(const QString& type, const QString& domain, Listener listener)
{
    if (!core_->poll) {
        if (listener.unavailable)
            listener.unavailable(core_->reason);
        return;
    }
    core_->lock();
    core_->browseType = type.toUtf8();
    core_->browseDomain = domain.toUtf8();
    core_->wantBrowse = true;
    const quint64 generation = ++core_->browseGeneration;
    core_->startBrowser(core_->client);
    core_->unlock();
    core_->listener = std::move(listener);
    core_->listenerGeneration = generation;
    if (!core_->reason.isEmpty() && core_->listener.unavailable)
        core_->listener.unavailable(core_->reason);
}

void AvahiBonjourBrowser::stopBrowsing()
{
    if (!core_->poll)
        return;
    core_->lock();
    core_->wantBrowse = false;
    const quint64 generation = ++core_->browseGeneration;
    core_->startBrowser(core_->client);
    core_->unlock();
    core_->listenerGeneration = generation;
}

BonjourBrowser::ResolveId AvahiBonjourBrowser::resolve(const BonjourInstance& instance, ResolveHandler handler)
{
    const ResolveId id = core_->nextResolveId++;
    core_->handlers[id] = std::move(handler);
    QString error = core_->reason;
    if (core_->poll && error.isEmpty()) {
        core_->lock();
        auto context = std::make_unique<Core::ResolveContext>(Core::ResolveContext{core_.get(), id, instance});
        if (core_->startResolver(*context))
            core_->resolvers[id] = std::move(context);
        else
            error = QStringLiteral("Avahi refused to resolve: ")
                + avahiText(core_->client ? avahi_client_errno(core_->client) : AVAHI_ERR_NO_DAEMON);
        core_->unlock();
    }
    if (!error.isEmpty()) {
        core_->toMain([id, error](Core& core) { core.finishResolve(id, std::nullopt, error); });
    }
    return id;
}

void AvahiBonjourBrowser::cancelResolve(ResolveId id)
{
    core_->handlers.erase(id);
    if (!core_->poll)
        return;
    core_->lock();
    auto found = core_->resolvers.find(id);
    if (found != core_->resolvers.end()) {
        core_->release(*found->second);
        core_->resolvers.erase(found);
    }
    core_->unlock();
}

void AvahiBonjourBrowser::reconfirmRecord(const BonjourRecordCheck& record)
{
    // Avahi offers clients no reconfirmation: the daemon re-queries and ages its cache on its own.
    LC_LOG_DEBUG("[Bonjour] Avahi maintains its own cache; {} left to it", record.fullName);
}

QString AvahiBonjourBrowser::unavailableReason() const
{
    return core_->reason;
}

std::vector<BonjourTxtEntry> AvahiBonjourBrowser::txtEntries(AvahiStringList* list)
{
    std::vector<BonjourTxtEntry> entries;
    for (AvahiStringList* item = list; item; item = avahi_string_list_get_next(item)) {
        // Split the raw bytes at the first "=": Avahi's own pair reader hands the key back as C text, which
        // would read "uid\0x=..." as the key "uid".
        const QByteArray text(reinterpret_cast<const char*>(avahi_string_list_get_text(item)),
                              static_cast<qsizetype>(avahi_string_list_get_size(item)));
        const qsizetype equals = text.indexOf('=');
        if (equals < 0)
            entries.push_back({text, std::nullopt});
        else
            entries.push_back({text.left(equals), text.mid(equals + 1)});
    }
    return entries;
}

} // namespace lc
