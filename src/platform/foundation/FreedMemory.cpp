#include "platform/foundation/FreedMemory.h"

#include "platform/foundation/MainQueue.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace lc::FreedMemory {

void giveBackSoon()
{
    giveBackAfter(kSettleTime);
}

void giveBackAfter(std::chrono::milliseconds quiet)
{
    LC_ASSERT_MAIN_THREAD();
    // Owned by the application, so made again should a later application replace it.
    static QPointer<QTimer> timer;
    if (!timer) {
        timer = new QTimer(QCoreApplication::instance());
        timer->setSingleShot(true);
        QObject::connect(timer, &QTimer::timeout, [] {
#if defined(__GLIBC__)
            malloc_trim(0);
#endif
        });
    }
    timer->start(quiet);
}

} // namespace lc::FreedMemory
