#pragma once

// Ends the extension after a programming error, with the message in the log.

#include <string>

namespace lc {

[[noreturn]] void fatalError(const std::string& message);

} // namespace lc
