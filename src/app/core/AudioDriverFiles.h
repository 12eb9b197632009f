#pragma once

// The virtual audio devices' files that the application carries: the audio host and the speakers and
// microphone driver modules it loads. Found beside the executable, in <prefix>/lib/lumacaster2 when
// installed, or in the audio-driver folder of a build tree.

#include <QString>
#include <QStringList>

#include <optional>

namespace lc {

struct AudioDriverFiles {
    static constexpr const char* kHostName = "lumacaster2-audio-host";
    static constexpr const char* kSpeakersName = "Lumacaster2Speakers.so";
    static constexpr const char* kMicrophoneName = "Lumacaster2Microphone.so";

    QString host;
    QString speakers;
    QString microphone;

    // The first place that has all three, looked for relative to `applicationDir` (the executable's
    // folder when empty); none when no place has them.
    static std::optional<AudioDriverFiles> carried(const QString& applicationDir = {});
    // Where the speakers module is looked for first, whether or not it is there.
    static QString speakersPath(const QString& applicationDir = {});
    // The folders looked in for the modules and for the host, best first.
    static QStringList moduleFolders(const QString& applicationDir);
    static QStringList hostFolders(const QString& applicationDir);
};

} // namespace lc
