#pragma once

// The name under which this computer presents itself to boards, and the rules for editing it.

#include <QString>

namespace lc::deviceName {

inline constexpr int kMaximumLength = 24;

// User-perceived characters (extended grapheme clusters): "é" written with a combining accent, or a
// family emoji joined by zero-width joiners, counts as one.
int graphemeCount(const QString& text);
// The first `count` user-perceived characters of `text`.
QString leftGraphemes(const QString& text, int count);
// Without leading and trailing space separators (space, no-break space, ...) and tabs; line breaks stay.
QString trimmed(const QString& text);
bool isBlank(const QString& text);

// The stored name, else the computer's host name, else empty.
QString current();
void store(const QString& name);

} // namespace lc::deviceName
