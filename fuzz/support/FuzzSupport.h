#pragma once

// What every fuzz target shares: quiet logs that are still formatted, a Qt application for the targets
// whose code hops to the main queue, a way to run that queue dry after each input, a loopback server for
// the board's side of a connection, the cutting of one input into several messages, and the check that
// turns a broken property into a finding.

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class QTcpServer;

namespace lc::fuzz {

// Every log line is still formatted (its arguments come from the input) but goes nowhere.
void quietLogs();
// One QCoreApplication for the whole run; made on the first call.
void ensureApplication();
// Runs everything queued for the main thread, including work queued by that work, until nothing is left.
void drainMainQueue();
// Turns the event loop until `done` holds, then runs the main queue dry. A generous wall-clock guard keeps
// a stuck input from holding the run forever (libFuzzer's own time-out reports real hangs).
void turnUntil(const std::function<bool()>& done);
// A folder of this process, removed when it ends; the targets that need files keep them here.
QString scratchDirectory();
// A server on loopback (of the run's own network namespace) for the board's side of a connection; made
// on the first call, it lives as long as the run.
QTcpServer& loopbackServer();

// Cuts an input into messages: each is a 4-byte little-endian length followed by that many bytes (the
// last one takes what is left when the length runs past the end). The same framing as the raw H.264 stream
// that boards read, so stream seeds and message seeds look alike.
std::vector<QByteArray> lengthPrefixedMessages(const uint8_t* data, size_t size);
// The opposite, for making seeds and regression inputs.
QByteArray lengthPrefixed(const std::vector<QByteArray>& messages);

// Reads small values off the front of an input.
class InputReader {
public:
    InputReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool atEnd() const { return offset_ >= size_; }
    uint8_t byte();
    uint32_t u32();
    // Up to `count` bytes.
    QByteArray bytes(size_t count);
    QByteArray rest();

private:
    const uint8_t* data_;
    size_t size_;
    size_t offset_ = 0;
};

[[noreturn]] void broken(const char* condition, const char* file, int line, const QString& detail);

} // namespace lc::fuzz

// A property of the code under test that the input broke: abort, so libFuzzer keeps the input.
#define LC_FUZZ_EXPECT(condition, detail)                                              \
    do {                                                                               \
        if (!(condition))                                                              \
            ::lc::fuzz::broken(#condition, __FILE__, __LINE__, (detail));              \
    } while (false)
