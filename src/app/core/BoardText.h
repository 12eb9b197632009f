#pragma once

// Texts from the board that a person reads: names of boards, clients and files, addresses, sizes. They
// are made safe to show where they are read from the board's message, once, so that no sheet, title,
// row or combo box ever lays out a text of half a megabyte or one that steers the terminal or the
// writing direction ("\u202egpj.exe" would show as "exe.jpg").

#include <QString>

namespace lc {

// Longer than any name a board or a person gives, short enough for a line of a sheet to lay out at once.
inline constexpr qsizetype kBoardTextLimit = 256;

// `text` with every control character (C0, DEL, C1) and every bidirectional control (marks,
// embeddings, overrides, isolates) replaced by `replacement`.
QString withoutControlCharacters(QString text, QChar replacement = QChar::ReplacementCharacter);

// `text` as it may be shown: without control characters (see above), and when longer than
// kBoardTextLimit characters, cut in the middle to that length with an ellipsis, so that both the
// beginning and the end (a file's extension) stay readable. Whole characters only: a surrogate pair
// is never split.
QString boardText(const QString& text);

} // namespace lc
