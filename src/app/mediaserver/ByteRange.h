#pragma once

// What a GET of a file of known length answers to its Range header: the whole file, one part of it, or
// "Range Not Satisfiable". Byte ranges only; a header that does not parse, or that names another unit,
// is ignored (the whole file), and so is a request for several ranges that some of them can satisfy:
// the board and browsers ask for one at a time. Pure and safe on any thread.

#include <cstdint>
#include <string_view>

namespace lc {

struct ByteRangeAnswer {
    enum class Kind { whole, part, unsatisfiable };
    Kind kind = Kind::whole;
    // For `part`: the first and the last byte, both inside the file.
    std::uint64_t first = 0;
    std::uint64_t last = 0;

    std::uint64_t length() const { return last - first + 1; }
};

ByteRangeAnswer answerByteRange(std::string_view rangeHeader, std::uint64_t fileLength);

} // namespace lc
