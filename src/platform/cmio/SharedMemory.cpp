#include "platform/cmio/SharedMemory.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lc::cmio {
namespace {

std::atomic<std::uint64_t> nextId{1};

constexpr int kRequiredSeals = F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL;

} // namespace

SharedMemory::SharedMemory(int fd, std::uint8_t* data, std::size_t size, bool writable)
    : fd_(fd), data_(data), size_(size), writable_(writable), id_(nextId.fetch_add(1))
{
}

SharedMemory::~SharedMemory()
{
    if (data_ && size_ > 0)
        munmap(data_, size_);
    if (fd_ >= 0)
        close(fd_);
}

std::shared_ptr<SharedMemory> SharedMemory::create(std::size_t size, const char* name)
{
    if (size == 0)
        return nullptr;
    const int fd = memfd_create(name, MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0)
        return nullptr;
    if (ftruncate(fd, static_cast<off_t>(size)) != 0 || fcntl(fd, F_ADD_SEALS, kRequiredSeals) != 0) {
        close(fd);
        return nullptr;
    }
    void* mapped = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (mapped == MAP_FAILED) {
        close(fd);
        return nullptr;
    }
    return std::shared_ptr<SharedMemory>(new SharedMemory(fd, static_cast<std::uint8_t*>(mapped), size, true));
}

std::shared_ptr<SharedMemory> SharedMemory::adopt(int fd, std::size_t minimumSize, QString* error)
{
    auto fail = [&](const QString& why) -> std::shared_ptr<SharedMemory> {
        if (fd >= 0)
            close(fd);
        if (error)
            *error = why;
        return nullptr;
    };
    if (fd < 0)
        return fail(QStringLiteral("no descriptor"));
    const int seals = fcntl(fd, F_GET_SEALS);
    if (seals < 0)
        return fail(QStringLiteral("not a memfd (%1)").arg(QString::fromLocal8Bit(strerror(errno))));
    if ((seals & (F_SEAL_SHRINK | F_SEAL_GROW)) != (F_SEAL_SHRINK | F_SEAL_GROW))
        return fail(QStringLiteral("the block can still change its size"));
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        return fail(QStringLiteral("not a memory block"));
    const auto size = static_cast<std::size_t>(info.st_size);
    if (size == 0 || size < minimumSize)
        return fail(QStringLiteral("block of %1 bytes, %2 needed").arg(size).arg(minimumSize));
    void* mapped = mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
    if (mapped == MAP_FAILED)
        return fail(QStringLiteral("cannot map the block (%1)").arg(QString::fromLocal8Bit(strerror(errno))));
    return std::shared_ptr<SharedMemory>(new SharedMemory(fd, static_cast<std::uint8_t*>(mapped), size, false));
}

} // namespace lc::cmio
