#pragma once

// A record read where it lies in the line: RecordReader's rules over one flat object the quick look read
// (MessagePeek), with no JSON document built. The look reads only plain values (texts without escapes,
// whole numbers), so a field it gives is the one the JSON reader would give.

#include "app/channel/MessagePeek.h"
#include "app/core/RecordReader.h"

namespace lc {

class PeekRecordReader : public RecordReader {
public:
    // `object` must outlive the reader.
    explicit PeekRecordReader(const MessagePeek& object) : object_(object) {}

protected:
    Field field(QAnyStringView key) const override;

private:
    const MessagePeek& object_;
};

} // namespace lc
