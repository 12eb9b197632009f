#include "consent/DeviceName.h"

#include "platform/foundation/UserDefaults.h"

#include <QSysInfo>
#include <QTextBoundaryFinder>

namespace lc::deviceName {
namespace {

constexpr const char* kDeviceNameKey = "deviceName";

bool isTrimmed(QChar c)
{
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

} // namespace

int graphemeCount(const QString& text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

QString leftGraphemes(const QString& text, int count)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    for (int i = 0; i < count; ++i) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0)
            return text;
        end = next;
    }
    return text.left(end);
}

QString trimmed(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isTrimmed(text.at(begin)))
        ++begin;
    while (end > begin && isTrimmed(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

bool isBlank(const QString& text)
{
    return trimmed(text).isEmpty();
}

QString current()
{
    if (auto stored = UserDefaults::standard().stringValue(kDeviceNameKey))
        return *stored;
    return QSysInfo::machineHostName();
}

void store(const QString& name)
{
    UserDefaults& defaults = UserDefaults::standard();
    defaults.set(kDeviceNameKey, name);
    defaults.synchronize();
}

} // namespace lc::deviceName
