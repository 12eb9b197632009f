#include "platform/cmio/FourCharCode.h"

namespace lc::cmio {

std::optional<FourCharCode> fourCharCode(std::string_view text)
{
    if (text.size() != 4)
        return std::nullopt;
    FourCharCode code = 0;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte > 0x7e)
            return std::nullopt;
        code = (code << 8) | byte;
    }
    return code;
}

std::string fourCharCodeText(FourCharCode code)
{
    std::string text(4, ' ');
    for (int i = 0; i < 4; ++i)
        text[i] = static_cast<char>((code >> (24 - 8 * i)) & 0xff);
    return text;
}

} // namespace lc::cmio
