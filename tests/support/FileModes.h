#pragma once

// File rights in tests: a umask for the lifetime of an object, and the modes of everything in a tree.

#include <QString>

#include <map>

#include <sys/stat.h>

namespace lc::test {

class UmaskScope {
public:
    explicit UmaskScope(mode_t mask) : saved_(::umask(mask)) {}
    ~UmaskScope() { ::umask(saved_); }
    UmaskScope(const UmaskScope&) = delete;
    UmaskScope& operator=(const UmaskScope&) = delete;

private:
    mode_t saved_;
};

// The permission bits (with setuid, setgid and sticky) of `path`, not following a link; -1 when absent.
int modeOf(const QString& path);

struct TreeEntry {
    bool folder = false;
    bool link = false;
    int mode = 0;
};
// `root` and everything below it, by absolute path; links are listed, not followed.
std::map<QString, TreeEntry> treeModes(const QString& root);

// "0755" for 0755.
QString octal(int mode);

} // namespace lc::test
