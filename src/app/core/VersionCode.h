#pragma once

// Version codes as the update service knows them. The wire form is built from the version text
// ("2.10.5"): each component padded to two digits, joined, the first character dropped and "00"
// appended ("2100500"). Dropping the first character loses the tens of a two-digit major version
// (12.3.4 and 2.3.4 both become "2030400"), so codes are never compared as plain integers here: they
// are read back into components (an even-length code is taken as the full form, an odd-length one as
// the cut form with a leading "0" restored) and compared component by component.

#include <QList>
#include <QString>

#include <compare>
#include <optional>

namespace lc {

class VersionCode {
public:
    // The components of a dotted version text ("1.0.25"); nothing when a component is not a number.
    static std::optional<VersionCode> fromVersion(const QString& version);
    // A code text of decimal digits (an optional leading "+"), as the service sends it.
    static std::optional<VersionCode> fromCode(const QString& code);
    // A code kept as an integer (the skipped version, the offered version).
    static VersionCode fromCode(qint64 code);

    // The text the service expects for `version` (empty components dropped; a component that is not a
    // number is kept as text, so that such a code never reads as an integer). Nothing without components.
    static std::optional<QString> wireText(const QString& version);

    const QList<int>& components() const { return components_; }
    // Missing trailing components count as 0.
    std::strong_ordering operator<=>(const VersionCode& other) const;
    bool operator==(const VersionCode& other) const { return (*this <=> other) == 0; }

private:
    QList<int> components_;
};

} // namespace lc
