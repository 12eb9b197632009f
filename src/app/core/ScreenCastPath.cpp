#include "app/core/ScreenCastPath.h"

#include "app/core/HomeManger.h"
#include "platform/foundation/Log.h"

#include <utility>

namespace lc {

ScreenCastPath screenCastPathFromSetting(const QString& value)
{
    return value == QLatin1String(kCaptureSessionPathValue) ? ScreenCastPath::captureSession : ScreenCastPath::recorder;
}

ScreenCastPath screenCastPath()
{
    const std::optional<QString> value =
        HomeManger::shared().storage().stringValue(QString::fromLatin1(kScreenCastPathKey));
    if (!value)
        return ScreenCastPath::recorder;
    if (*value != QLatin1String(kCaptureSessionPathValue) && *value != QLatin1String(kRecorderPathValue)) {
        static bool told = false;
        if (!std::exchange(told, true))
            LC_LOG_WARN("[HomeManger] unknown screenCastPath \"{}\"; the screen is cast with the content chooser",
                        value->toStdString());
    }
    return screenCastPathFromSetting(*value);
}

} // namespace lc
