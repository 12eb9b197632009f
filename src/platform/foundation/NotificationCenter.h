#pragma once

// Named notifications with a user-info map, the way subsystems that do not know each other meet.
// An observer runs either on the posting thread or on the main queue.

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVarLengthArray>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace lc {

struct Notification {
    QString name;
    QVariantMap userInfo;
    const void* object = nullptr;
};

enum class Delivery {
    PostingThread, // called inside post(), on the thread that posts
    MainQueue,     // on the main thread: inside post() when posted there, else queued in posting order
};

class NotificationCenter {
public:
    using Token = quint64;
    using Handler = std::function<void(const Notification&)>;

    static NotificationCenter& defaultCenter();

    // An empty name observes every notification. `observer` only serves removeObserver(observer).
    // `subjects` narrows the posts that name a subject (postAbout) to those about one of them; empty
    // takes every subject. Posts that name none reach every observer of the name.
    Token addObserver(const void* observer, const QString& name, Handler handler,
                      Delivery delivery = Delivery::PostingThread, QStringList subjects = {});
    // Once these return, the removed handlers are not called again, not even for queued deliveries.
    void removeObserver(Token token);
    void removeObserver(const void* observer);
    void removeObserver(const void* observer, const QString& name);

    void post(const QString& name, const QVariantMap& userInfo = {}, const void* object = nullptr);
    // A post about `subject`, for the observers that take it; `makeUserInfo` runs only when there is one
    // (once), so a post nobody takes costs no user info.
    template <typename MakeUserInfo>
    void postAbout(const QString& name, const QString& subject, MakeUserInfo&& makeUserInfo)
    {
        Matching matching;
        collect(name, &subject, matching);
        if (!matching.isEmpty())
            deliver(matching, Notification{name, makeUserInfo(), nullptr});
    }

    int observerCount() const;
    // Tests start from a clean centre.
    void removeAllObservers();

private:
    struct Observation {
        Token token;
        const void* observer;
        QString name;
        Delivery delivery;
        std::shared_ptr<Handler> handler;
        std::shared_ptr<std::atomic<bool>> alive;
        QStringList subjects;
    };
    using Matching = QVarLengthArray<Observation, 8>;
    // The observers a post of `name` reaches (about `subject`, when given), in the order added.
    void collect(const QString& name, const QString* subject, Matching& matching) const;
    static void deliver(const Matching& matching, const Notification& notification);
    template <typename Predicate>
    void removeIf(Predicate predicate);

    mutable std::mutex mutex_;
    // Observers of every name, and the others by the name they observe; each list in the order added.
    // A post looks at its own name's list only: a board can cause thousands of posts a second.
    std::vector<Observation> ofEveryName_;
    QHash<QString, std::vector<Observation>> byName_;
    Token nextToken_ = 1;
};

// Observations that end with their owner: keep one as a member and add through it.
class Observations {
public:
    explicit Observations(NotificationCenter& center = NotificationCenter::defaultCenter()) : center_(center) {}
    ~Observations() { clear(); }
    Observations(const Observations&) = delete;
    Observations& operator=(const Observations&) = delete;

    void add(const QString& name, NotificationCenter::Handler handler, Delivery delivery = Delivery::MainQueue,
             QStringList subjects = {});
    void clear();

private:
    NotificationCenter& center_;
    std::vector<NotificationCenter::Token> tokens_;
};

} // namespace lc
