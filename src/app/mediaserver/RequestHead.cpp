#include "app/mediaserver/RequestHead.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace lc {

namespace {

bool startsWithName(std::string_view line, std::string_view name)
{
    if (line.size() <= name.size() || line[name.size()] != ':')
        return false;
    return std::equal(name.begin(), name.end(), line.begin(), [](char wanted, char given) {
        return wanted == std::tolower(static_cast<unsigned char>(given));
    });
}

// Where the empty line that ends the head is, counting its line end; npos while it has not come.
std::size_t headLength(const std::string& pending)
{
    const std::size_t crlf = pending.find("\r\n\r\n");
    const std::size_t lf = pending.find("\n\n");
    const std::size_t crlfEnd = crlf == std::string::npos ? std::string::npos : crlf + 4;
    const std::size_t lfEnd = lf == std::string::npos ? std::string::npos : lf + 2;
    return std::min(crlfEnd, lfEnd);
}

} // namespace

bool hasWholeHead(const std::string& pending)
{
    return headLength(pending) != std::string::npos;
}

RequestHead prepareRequestHead(std::string& pending)
{
    const std::size_t length = headLength(pending);
    if (length == std::string::npos)
        return pending.size() > kMaxRequestHeadBytes ? RequestHead::tooLarge : RequestHead::incomplete;
    if (length > kMaxRequestHeadBytes)
        return RequestHead::tooLarge;
    const std::string_view head(pending.data(), length);
    const std::string_view method = head.substr(0, head.find(' '));
    if (method != "GET" && method != "HEAD")
        return RequestHead::notAllowed;
    std::string renamed;
    std::size_t copied = 0;
    for (std::size_t lineStart = head.find('\n'); lineStart != std::string_view::npos && lineStart + 1 < length;
         lineStart = head.find('\n', lineStart + 1)) {
        const std::size_t nameStart = lineStart + 1;
        if (!startsWithName(head.substr(nameStart), "range"))
            continue;
        renamed.append(pending, copied, nameStart - copied).append(kRequestRangeHeader);
        copied = nameStart + 5;
    }
    if (copied > 0)
        pending = renamed + pending.substr(copied);
    return RequestHead::ready;
}

const std::string& refusalAnswer(RequestHead head)
{
    static const std::string tooLarge =
        "HTTP/1.1 431 Request Header Fields Too Large\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    static const std::string notAllowed =
        "HTTP/1.1 405 Method Not Allowed\r\nAllow: GET, HEAD\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    return head == RequestHead::tooLarge ? tooLarge : notAllowed;
}

} // namespace lc
