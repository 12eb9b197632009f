#include "app/channel/LineFramer.h"

#include "app/channel/MessageVocabulary.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace lc {
namespace {

// Whether the line is valid UTF-8. Nearly every line is ASCII, which is valid as it stands: that is
// settled 16 bytes at a time, and only a line with a byte from 0x80 on is checked in full.
bool isValidUtf8(const char* data, qsizetype size)
{
    const char* at = data;
    const char* end = data + size;
#if defined(__SSE2__)
    while (end - at >= 64) {
        const auto* block = reinterpret_cast<const __m128i*>(at);
        const __m128i any = _mm_or_si128(_mm_or_si128(_mm_loadu_si128(block), _mm_loadu_si128(block + 1)),
                                         _mm_or_si128(_mm_loadu_si128(block + 2), _mm_loadu_si128(block + 3)));
        if (_mm_movemask_epi8(any) != 0)
            return QByteArrayView(data, size).isValidUtf8();
        at += 64;
    }
#endif
    for (; at < end; ++at)
        if (static_cast<unsigned char>(*at) >= 0x80)
            return QByteArrayView(data, size).isValidUtf8();
    return true;
}

} // namespace

LineFramer::LineFramer(Handlers handlers, qsizetype maxLineBytes)
    : handlers_(std::move(handlers)), maxLineBytes_(maxLineBytes)
{
}

void LineFramer::feed(const char* data, qsizetype size)
{
    const char* end = data + size;
    while (data < end) {
        const auto* newline = static_cast<const char*>(std::memchr(data, kLineTerminator, end - data));
        const qsizetype chunk = (newline ? newline : end) - data;
        if (skipping_) {
            skipped_ += chunk;
        } else if (pending_.size() + chunk > maxLineBytes_) {
            skipping_ = true;
            skipped_ = pending_.size() + chunk;
            // Give the memory back: a flood must not stay reserved.
            pending_ = QByteArray();
        } else if (newline && pending_.isEmpty()) {
            // The common case, a whole line in one read: no copy into the buffer.
            finishLine(data, chunk);
        } else {
            // Grow as usual but never reserve past the cap.
            const qsizetype needed = pending_.size() + chunk;
            if (needed > pending_.capacity())
                pending_.reserve(std::min(maxLineBytes_, std::max(needed, pending_.capacity() * 2)));
            pending_.append(data, chunk);
            if (newline) {
                finishLine(pending_.constData(), pending_.size());
                pending_.clear();
            }
        }
        if (!newline)
            return;
        if (skipping_) {
            skipping_ = false;
            if (handlers_.dropped)
                handlers_.dropped(Drop::tooLong, skipped_);
            skipped_ = 0;
        }
        data = newline + 1;
    }
}

void LineFramer::finishLine(const char* data, qsizetype size)
{
    const std::string_view text(data, static_cast<std::size_t>(size));
    if (text == kAckLine) {
        if (handlers_.ack)
            handlers_.ack();
        return;
    }
    // Checked here, decoded never: the JSON reader reads UTF-8 itself.
    if (!isValidUtf8(data, size)) {
        if (handlers_.dropped)
            handlers_.dropped(Drop::invalidUtf8, size);
        return;
    }
    if (handlers_.line)
        handlers_.line(QByteArrayView(data, size));
}

} // namespace lc
