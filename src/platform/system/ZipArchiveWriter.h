#pragma once

// Writing a ZIP archive of whole files (libzip). Entries are stored, not compressed: logs go out as
// they are and any tool can read them back.

#include <QString>
#include <QStringList>

#include <memory>

struct zip;

namespace lc {

class ZipArchiveWriter {
public:
    ZipArchiveWriter();
    ~ZipArchiveWriter();
    ZipArchiveWriter(const ZipArchiveWriter&) = delete;
    ZipArchiveWriter& operator=(const ZipArchiveWriter&) = delete;

    // Starts a new archive at `path`; false (with `error` set) when a file of that name exists or the
    // folder cannot take it.
    bool create(const QString& path, QString* error = nullptr);
    // Adds the file at `source` under `entryName`, stored. The bytes are read when close() writes.
    bool addFile(const QString& source, const QString& entryName, QString* error = nullptr);
    // Writes the archive; an archive without entries is written too (an empty ZIP).
    bool close(QString* error = nullptr);
    // Drops the archive being made; nothing is written.
    void discard();

    QStringList entryNames() const { return entries_; }

private:
    zip* archive_ = nullptr;
    QString path_;
    QStringList entries_;
};

} // namespace lc
