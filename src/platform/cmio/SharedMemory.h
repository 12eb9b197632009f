#pragma once

// A block of memory that another process can map: a sealed memfd. Frames live in such blocks so that
// only the descriptor crosses the camera socket, never the pixels.
//
// Blocks made here are mapped read-write and sealed against shrinking and growing, so a process that maps
// a block it received can trust its size (no SIGBUS from a peer truncating it). adopt() refuses a
// descriptor that is not such a block.

#include <QString>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace lc::cmio {

class SharedMemory {
public:
    // A new zero-filled block of `size` bytes; nullptr when the system refuses one.
    static std::shared_ptr<SharedMemory> create(std::size_t size, const char* name = "lumacaster2-frame");
    // Maps a block received from another process, read-only. Takes ownership of `fd` in every case.
    // Fails (nullptr, `error` set) unless it is a sealed memfd of at least `minimumSize` bytes.
    static std::shared_ptr<SharedMemory> adopt(int fd, std::size_t minimumSize, QString* error);

    ~SharedMemory();
    SharedMemory(const SharedMemory&) = delete;
    SharedMemory& operator=(const SharedMemory&) = delete;

    const std::uint8_t* data() const { return data_; }
    // nullptr for an adopted (read-only) block.
    std::uint8_t* mutableData() { return writable_ ? data_ : nullptr; }
    std::size_t size() const { return size_; }
    int fd() const { return fd_; }
    bool isWritable() const { return writable_; }
    // Unique in this process for its lifetime; names the block on the camera socket.
    std::uint64_t id() const { return id_; }

private:
    SharedMemory(int fd, std::uint8_t* data, std::size_t size, bool writable);

    int fd_;
    std::uint8_t* data_;
    std::size_t size_;
    bool writable_;
    std::uint64_t id_;
};

} // namespace lc::cmio
