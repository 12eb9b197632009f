#pragma once

// Four-character codes: pixel formats, property selectors and scopes are 32-bit numbers made of four
// ASCII characters, the first one in the most significant byte ("just" is 0x6a757374).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lc::cmio {

using FourCharCode = std::uint32_t;

// The code for exactly four printable ASCII characters; nothing for any other text.
std::optional<FourCharCode> fourCharCode(std::string_view text);
// The four characters of a code, most significant first.
std::string fourCharCodeText(FourCharCode code);

constexpr FourCharCode makeFourCharCode(const char (&text)[5])
{
    return (FourCharCode(static_cast<unsigned char>(text[0])) << 24)
        | (FourCharCode(static_cast<unsigned char>(text[1])) << 16)
        | (FourCharCode(static_cast<unsigned char>(text[2])) << 8) | FourCharCode(static_cast<unsigned char>(text[3]));
}

} // namespace lc::cmio
