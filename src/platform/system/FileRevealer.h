#pragma once

// Shows a file selected in the desktop's file manager (org.freedesktop.FileManager1 ShowItems on the
// session bus). Nothing is opened or run: the file manager only displays the folder with the file.

#include <QDBusConnection>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace lc {

class FileRevealer {
public:
    virtual ~FileRevealer() = default;
    // True when a file manager took the request.
    virtual bool revealFile(const QString& path) = 0;

    // The desktop's file manager over the session bus.
    static std::unique_ptr<FileRevealer> create();
};

class DBusFileRevealer final : public FileRevealer {
public:
    static constexpr const char* kService = "org.freedesktop.FileManager1";
    static constexpr const char* kPath = "/org/freedesktop/FileManager1";
    static constexpr const char* kInterface = "org.freedesktop.FileManager1";
    static constexpr int kCallTimeoutMs = 5000;

    // The session bus of the desktop, reached on the first request; none outside a desktop session.
    DBusFileRevealer() = default;
    explicit DBusFileRevealer(QDBusConnection bus) : bus_(std::move(bus)) {}
    bool revealFile(const QString& path) override;

private:
    std::optional<QDBusConnection> bus_;
};

// Test double: records the paths it was asked to show.
class RecordingFileRevealer final : public FileRevealer {
public:
    bool revealFile(const QString& path) override
    {
        revealed.append(path);
        return answer;
    }
    QStringList revealed;
    bool answer = true;
};

} // namespace lc
