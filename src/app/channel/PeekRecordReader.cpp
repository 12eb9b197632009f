#include "app/channel/PeekRecordReader.h"

namespace lc {

RecordReader::Field PeekRecordReader::field(QAnyStringView key) const
{
    // The program's keys are ASCII, spelled alike in UTF-8 and Latin-1.
    const MessagePeek::Member* member = key.visit([this](auto view) {
        if constexpr (std::is_same_v<decltype(view), QStringView>)
            return object_.member(QLatin1StringView(view.toLatin1()));
        else
            return object_.member(QLatin1StringView(view.data(), view.size()));
    });
    using Kind = MessagePeek::Member::Kind;
    Field field;
    if (!member)
        return field;
    switch (member->kind) {
    case Kind::null: field.kind = Field::Kind::null; break;
    case Kind::text:
        field.kind = Field::Kind::text;
        field.text = QString::fromLatin1(member->value);
        break;
    case Kind::integer:
        field.kind = Field::Kind::number;
        field.integer = member->number;
        break;
    case Kind::boolean:
        field.kind = Field::Kind::boolean;
        field.boolean = member->number == 1;
        break;
    case Kind::object:
    case Kind::array: field.kind = Field::Kind::other; break;
    }
    return field;
}

} // namespace lc
