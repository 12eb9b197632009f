#pragma once

// An empty settings profile, kept in memory, for the lifetime of the object; the state store starts afresh.

#include "app/core/HomeManger.h"
#include "platform/foundation/UserDefaults.h"

namespace lc::test {

class FreshProfile {
public:
    FreshProfile() { reset(true); }
    ~FreshProfile() { reset(false); }
    FreshProfile(const FreshProfile&) = delete;
    FreshProfile& operator=(const FreshProfile&) = delete;

    // Forgets everything stored so far (tests that loop over cases).
    static void clear() { reset(true); }

private:
    static void reset(bool inMemory)
    {
        UserDefaults::resetShared(inMemory);
        HomeManger::resetShared();
    }
};

} // namespace lc::test
