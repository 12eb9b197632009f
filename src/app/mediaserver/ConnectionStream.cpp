#include "app/mediaserver/ConnectionStream.h"

#include <functional>

#include <pthread.h>
#include <signal.h>
#include <sys/sendfile.h>

namespace lc {
namespace {

// Stands in for a file span in the library's sink: only its address is used, its bytes are never read
// or written (so it costs no memory).
char placeholder[kFileSpanBytes];

bool isInPlaceholder(const char* ptr, std::size_t length)
{
    const std::less<const char*> before;
    return !before(ptr, placeholder) && before(ptr, placeholder + length);
}

void takeBackBrokenPipeSignal()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    const timespec now{};
    while (sigtimedwait(&set, nullptr, &now) == SIGPIPE) {
    }
}

} // namespace

void blockBrokenPipeSignal()
{
    static thread_local bool blocked = false;
    if (blocked)
        return;
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    blocked = true;
}

ssize_t ConnectionStream::write(const char* ptr, std::size_t size)
{
    if (!span_ || !isInPlaceholder(ptr, span_->length))
        return whenReady(POLLOUT, writeTimeoutMs_, [&] { return ::send(sock_, ptr, size, MSG_NOSIGNAL); });
    const auto into = static_cast<std::size_t>(ptr - placeholder);
    auto offset = static_cast<off_t>(span_->offset + into);
    const ssize_t sent =
        whenReady(POLLOUT, writeTimeoutMs_,
                  [&] { return ::sendfile(sock_, span_->fd, &offset, std::min(size, span_->length - into)); });
    if (sent < 0 && errno == EPIPE)
        takeBackBrokenPipeSignal();
    return sent == 0 ? -1 : sent; // 0: the file ended before the span did
}

bool ConnectionStream::sendFromFile(httplib::DataSink& sink, int fd, std::uint64_t offset, std::size_t wanted)
{
    span_ = FileSpan{std::min(wanted, kFileSpanBytes), fd, offset};
    const bool sent = sink.write(placeholder, span_->length);
    span_.reset();
    return sent;
}

} // namespace lc
