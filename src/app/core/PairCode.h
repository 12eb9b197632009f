#pragma once

// The pair code: nine characters (capital letter, seven digits, capital letter) standing for a board's
// IPv4 address. Pure conversions, safe on any thread.

#include <QString>

namespace lc {

// "192.168.1.100" -> "M2235876L". Empty when the text is not four dot-separated decimal parts 0 to 255.
QString pairCodeFromIP(const QString& ip);

// "M2235876L" -> "192.168.1.100". Only the low 32 bits of the code's value are kept, so codes above
// Q4967295N still give an address. Empty when the text is not letter, seven digits, letter (upper case).
QString ipAddressFromPairCode(const QString& pairCode);

} // namespace lc
