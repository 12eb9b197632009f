#pragma once

// Where downloads of the board's files may go. A name the board gives is reduced to a plain file name
// inside the Downloads folder (it can never name another folder), and a finished download takes a name
// that nothing in the folder has yet: an existing file is never replaced.

#include <QString>

#include <memory>
#include <optional>

class QFile;

namespace lc {

namespace downloadfiles {

// The user's Downloads folder (the XDG download directory), made when missing; empty when there is none.
QString downloadsFolder();
// The name a download of `fileName` is saved under: its last path component, with control and
// direction characters replaced (BoardText), without leading dots (".bashrc" would be saved hidden and
// read by the shell: it becomes "bashrc"), and shortened in its stem to what the file system takes
// (255 bytes). Nothing for an absent name or one that leaves nothing ("", ".", "..", "...").
std::optional<QString> safeFileName(const std::optional<QString>& fileName);
// The most bytes a file whose size the board wrote as `fileSize` ("12.3 MB", "980 KB", "1,5 GB",
// "2048 bytes", "5 MiB") can hold, read generously: units as powers of 1024 whatever their name, and
// the number up to half of its last shown digit (the board rounds). Nothing for a text that is not such a
// size.
std::optional<qint64> advertisedBytes(const std::optional<QString>& fileSize);
// "report.pdf", then "report (1).pdf", "report (2).pdf", ... ; `attempt` 0 gives the name itself.
QString numberedName(const QString& fileName, int attempt);
// A new hidden file in `folder` for a download to be received into, open for writing, with the mode of
// the user's documents (0644 less the umask); none when it cannot be made.
std::unique_ptr<QFile> createPartialFile(const QString& folder);
// Moves the finished `file` (in the same folder) to `wanted`, or to the first numbered name that
// is free when `wanted` is taken. The move never replaces a file, also when another writer takes a name
// at the same moment. The path it got, or nothing (the file stays where it was).
std::optional<QString> moveToFreeName(QFile& file, const QString& wanted);

} // namespace downloadfiles

} // namespace lc
