#pragma once

// What the update sheets and the update check reach outside their folder: the application's sheet
// presenters, the internet check, the file manager and the end of the run. The shell fills it at
// launch; tests replace any entry.

#include "app/ui/AlertSheet.h"

#include <QString>

#include <functional>
#include <memory>

namespace lc {

class FileRevealer;

struct UpdateEnvironment {
    std::function<void(const QString& title, const QString& description, AlertType type, RequestType request)> showAlert;
    std::function<void()> showOTACheckingSheet;
    std::function<void()> showDownloadSheet;
    // Exactly one of the two runs on the main thread.
    std::function<void(std::function<void()> online, std::function<void()> offline)> checkInternetConnection;
    std::function<bool()> isCurrentUserAdmin;
    std::shared_ptr<FileRevealer> revealer;
    std::function<void()> terminate;
    // The connection attempt a window waited for is given up.
    std::function<void()> settleConnectionAttempt;

    static UpdateEnvironment& shared();
    // Entries that need no presenter: the internet check, the administrator check, the desktop's file
    // manager, quitting and the control channel. The presenters log that they are missing.
    static UpdateEnvironment defaults();
};

} // namespace lc
