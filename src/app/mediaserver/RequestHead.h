#pragma once

// The head of an HTTP request as it arrives on a connection, looked at before the library reads it: has
// it all come, is it of a size and a method this server answers, and its Range header renamed so that
// the routes answer ranges themselves (the library answers any it cannot parse with a bare 416 before a
// route runs). Pure and safe on any thread.

#include <cstddef>
#include <string>

namespace lc {

enum class RequestHead {
    incomplete, // more of it is to come
    ready,      // whole, at the start of the buffer
    tooLarge,   // larger than kMaxRequestHeadBytes (431)
    notAllowed, // a method other than GET and HEAD (405)
};

// Longer than any request a board or a browser sends for a file (a few hundred bytes).
inline constexpr std::size_t kMaxRequestHeadBytes = 16 * 1024;
// The name under which a request's Range header reaches the routes.
inline constexpr const char* kRequestRangeHeader = "Lc-Range";

// Whether the head of the request at the start of `pending` has come whole (its ending empty line).
bool hasWholeHead(const std::string& pending);

// Looks at the request at the start of `pending`; when it is whole and allowed, renames its Range header.
RequestHead prepareRequestHead(std::string& pending);

// The answers for a head refused here, whole, after which the connection closes.
const std::string& refusalAnswer(RequestHead head);

} // namespace lc
