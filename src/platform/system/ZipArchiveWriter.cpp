#include "platform/system/ZipArchiveWriter.h"

#include <QFile>
#include <QFileInfo>

#include <zip.h>

namespace lc {
namespace {

void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

QString archiveError(zip* archive)
{
    return QString::fromUtf8(zip_strerror(archive));
}

// The end-of-central-directory record alone: a valid archive with no entries (libzip writes no file
// for an empty archive).
constexpr char kEmptyArchive[22] = {'P', 'K', 5, 6};

} // namespace

ZipArchiveWriter::ZipArchiveWriter() = default;

ZipArchiveWriter::~ZipArchiveWriter()
{
    discard();
}

bool ZipArchiveWriter::create(const QString& path, QString* error)
{
    discard();
    int code = 0;
    archive_ = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_EXCL, &code);
    if (!archive_) {
        zip_error_t details;
        zip_error_init_with_code(&details, code);
        setError(error, QString::fromUtf8(zip_error_strerror(&details)));
        zip_error_fini(&details);
        return false;
    }
    // libzip writes nothing before close(); claim the name now so a second archive of the same name fails.
    QFile claim(path);
    if (!claim.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        setError(error, claim.errorString());
        zip_discard(archive_);
        archive_ = nullptr;
        return false;
    }
    path_ = path;
    entries_.clear();
    return true;
}

bool ZipArchiveWriter::addFile(const QString& source, const QString& entryName, QString* error)
{
    if (!archive_) {
        setError(error, QStringLiteral("no archive"));
        return false;
    }
    const QFileInfo info(source);
    if (!info.isFile() || !info.isReadable()) {
        setError(error, QStringLiteral("%1: not a readable file").arg(source));
        return false;
    }
    // The bytes there now: a log that grows meanwhile must not make the archive fail.
    zip_source_t* data =
        zip_source_file(archive_, QFile::encodeName(source).constData(), 0, static_cast<zip_int64_t>(info.size()));
    if (!data) {
        setError(error, archiveError(archive_));
        return false;
    }
    const zip_int64_t index = zip_file_add(archive_, entryName.toUtf8().constData(), data, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        zip_source_free(data);
        setError(error, archiveError(archive_));
        return false;
    }
    if (zip_set_file_compression(archive_, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0) < 0) {
        setError(error, archiveError(archive_));
        return false;
    }
    entries_ << entryName;
    return true;
}

bool ZipArchiveWriter::close(QString* error)
{
    if (!archive_) {
        setError(error, QStringLiteral("no archive"));
        return false;
    }
    zip* archive = archive_;
    archive_ = nullptr;
    if (entries_.isEmpty()) {
        zip_discard(archive);
        QFile file(path_);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
            || file.write(kEmptyArchive, sizeof kEmptyArchive) != sizeof kEmptyArchive) {
            setError(error, file.errorString());
            return false;
        }
        return true;
    }
    // The placeholder claimed at create() makes way for the archive itself.
    QFile::remove(path_);
    if (zip_close(archive) < 0) {
        setError(error, archiveError(archive));
        zip_discard(archive);
        return false;
    }
    return true;
}

void ZipArchiveWriter::discard()
{
    if (!archive_)
        return;
    zip_discard(archive_);
    archive_ = nullptr;
    QFile::remove(path_);
}

} // namespace lc
