#include "app/channel/ConnectForbid.h"

#include "app/channel/IncomingVocabulary.h"
#include "app/core/Localization.h"

#include <iterator>

namespace lc {

QString connectForbidDescription(const Notification& notification)
{
    static constexpr const char* kDescriptionKeys[] = {"ConnectingForbidDescription",
                                                       "ConnectingForbidAuthorizationDescription",
                                                       "ConnectingForbidGroupDescription"};
    const QVariant action = notification.userInfo.value(QString::fromLatin1(incoming::kAction));
    const auto typeId = action.typeId();
    if (typeId != QMetaType::Int && typeId != QMetaType::LongLong && typeId != QMetaType::UInt &&
        typeId != QMetaType::ULongLong)
        return {};
    const qint64 value = action.toLongLong();
    if (value < 0 || value >= static_cast<qint64>(std::size(kDescriptionKeys)))
        return {};
    return Localization::localized(QString::fromLatin1(kDescriptionKeys[value]));
}

} // namespace lc
