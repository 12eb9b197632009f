#pragma once

// Before the application talks to servers on the internet (the update check), one plain GET of a known
// connectivity-check page tells whether the internet can be reached: online when the answer is 2xx and
// its body contains "success" (any case). The page's address is a setting; without one the answer is
// "offline". Nothing is cached and nothing is logged but the lower-cased body on standard output.

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

namespace lc {

class ConnectivityProbe {
public:
    // User default holding the address of the connectivity-check page.
    static constexpr const char* kAddressKey = "connectivityCheckURL";
    static constexpr int kTimeoutMs = 5000;

    // Exactly one of the two runs, on the main thread, once the probe has ended. Returns at once.
    static void checkInternetConnection(std::function<void()> success, std::function<void()> failure);
    static void checkInternetConnection(const QString& address, std::function<void()> success,
                                        std::function<void()> failure);

    // The decision on a finished request: its status (none without an HTTP answer) and body.
    static bool isOnline(std::optional<int> statusCode, const std::optional<QByteArray>& body);
};

} // namespace lc
