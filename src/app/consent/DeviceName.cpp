#include "app/consent/DeviceName.h"

#include "app/core/HomeManger.h"
#include "app/core/SettingsKeys.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"

#include <QTextBoundaryFinder>

namespace lc::deviceName {
namespace {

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
    return HomeManger::shared().deviceName();
}

void store(const QString& name)
{
    UserDefaults& defaults = HomeManger::shared().storage();
    defaults.set(QString::fromLatin1(settings::kDeviceName), name);
    if (!defaults.synchronize())
        LC_LOG_ERROR("[EditDeviceName] the device name could not be saved");
}

} // namespace lc::deviceName
