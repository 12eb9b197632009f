#pragma once

// Where a downloaded installer goes: "Lumacaster2_" + the version name + the suffix of the file the
// link names (".deb", ".tar.gz", ...), directly in the Downloads folder. Names come from the update
// service, so they are reduced to plain file-name characters: nothing can reach another folder.

#include <QString>

#include <optional>

namespace lc::InstallerFile {

inline constexpr int kMaximumVersionNameLength = 64;

// The file name for `versionName` and the (decoded) download link.
QString fileName(const QString& versionName, const QString& link);
// `folder`/fileName(), when that path lies directly inside `folder`; nothing otherwise.
std::optional<QString> destination(const QString& folder, const QString& versionName, const QString& link);
// The user's Downloads folder.
QString downloadsFolder();

} // namespace lc::InstallerFile
