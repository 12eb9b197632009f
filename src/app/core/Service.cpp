#include "app/core/Service.h"

#include "app/core/HomeManger.h"
#include "app/core/JsonRecordReader.h"

#include <algorithm>

namespace lc {

std::optional<Service> Service::decode(const QJsonValue& value, QString* error)
{
    JsonRecordReader reader(value);
    Service service;
    service.name = reader.optionalString(QStringLiteral("name"));
    service.ip = reader.optionalString(QStringLiteral("ip"));
    service.uid = reader.optionalString(QStringLiteral("uid"));
    return reader.result(std::move(service), error);
}

void sortServicesByFavorite(QList<Service>& services)
{
    HomeManger& home = HomeManger::shared();
    std::stable_sort(services.begin(), services.end(),
                     [&home](const Service& a, const Service& b) { return home.sortDevices(a, b); });
}

} // namespace lc
