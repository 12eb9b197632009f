#include "app/core/BoardText.h"

#include <algorithm>

namespace lc {

namespace {

constexpr QChar kEllipsis(0x2026);

bool isControl(char16_t unit)
{
    return unit < 0x20 || (unit >= 0x7f && unit <= 0x9f);
}

// The characters that change the direction in which the text around them is laid out.
bool isBidiControl(char16_t unit)
{
    return unit == 0x061c || unit == 0x200e || unit == 0x200f || (unit >= 0x202a && unit <= 0x202e)
        || (unit >= 0x2066 && unit <= 0x2069);
}

// Moves a cut that would fall between the two halves of a surrogate pair before the pair.
qsizetype wholeCharacters(const QString& text, qsizetype position)
{
    if (position > 0 && position < text.size() && text.at(position).isLowSurrogate())
        return position - 1;
    return position;
}

} // namespace

QString withoutControlCharacters(QString text, QChar replacement)
{
    const auto unsafe = [](QChar character) { return isControl(character.unicode()) || isBidiControl(character.unicode()); };
    // Board texts are nearly always clean: they are then returned without a copy.
    if (std::none_of(text.cbegin(), text.cend(), unsafe))
        return text;
    for (QChar& character : text)
        if (unsafe(character))
            character = replacement;
    return text;
}

QString boardText(const QString& text)
{
    if (text.size() <= kBoardTextLimit)
        return withoutControlCharacters(text);
    // A quarter of the room goes to the end, where a file's name keeps its extension.
    constexpr qsizetype kTail = (kBoardTextLimit - 1) / 4;
    constexpr qsizetype kHead = kBoardTextLimit - 1 - kTail;
    const qsizetype headEnd = wholeCharacters(text, kHead);
    qsizetype tailStart = text.size() - kTail;
    if (text.at(tailStart).isLowSurrogate())
        ++tailStart;
    return withoutControlCharacters(text.left(headEnd) + kEllipsis + text.mid(tailStart));
}

} // namespace lc
