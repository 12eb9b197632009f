#pragma once

// Facts about this computer's hardware and kernel, read from the files the kernel publishes.

#include <QString>

namespace lc {

class SystemInfo {
public:
    // The product name the firmware reports (DMI), else the device-tree model, else the machine name.
    static QString hardwareModel();
    // The processor's name from /proc/cpuinfo ("model name", or "Hardware" on some ARM kernels), else
    // the machine name.
    static QString cpuBrandString();
    // The machine field of uname ("x86_64", "aarch64"); "null" when it is not valid UTF-8.
    static QString machineName();

    // The text of a one-value file such as those below /sys: up to the first zero byte, line ends and
    // white space trimmed, invalid UTF-8 replaced. Empty when the file cannot be read.
    static QString readValue(const QString& path);
    // The value of `key` in a "key : value" listing such as /proc/cpuinfo; empty when absent.
    static QString listingValue(const QString& path, const QString& key);
};

} // namespace lc
