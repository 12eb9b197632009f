#pragma once

// What lets a whole test run be checked for secrets afterwards (scripts/lib/check-secrets): when the run
// asks for it (LC_TEST_KEEP_PROFILES), every test program keeps its private profile, writes a full log file
// there, and notes each password or key that the tests hand to the program.

#include <QString>

#include <spdlog/common.h>

#include <vector>

namespace lc::test {

// Records `secret` for the check at the end of the run; nothing happens outside such a run.
void noteSecret(const QString& secret);

// The folder under which this program keeps its profile; empty when profiles are not kept.
QString keptProfileRoot();

// The test programs' logging: warnings on the console, and, in a run that keeps profiles, every level in
// the profile's log folder as the program itself would write it. A text the interface asks for and the
// localization table lacks fails the test that asked.
void installTestLogging();
// The sinks that must stay attached when a test replaces the logger for a while (the check for missing
// texts, the kept log file).
std::vector<spdlog::sink_ptr> keptLogSinks();

// While alive, a missing text is what the test is about and fails nothing.
class MissingTextsExpected {
public:
    MissingTextsExpected();
    ~MissingTextsExpected();
    MissingTextsExpected(const MissingTextsExpected&) = delete;
    MissingTextsExpected& operator=(const MissingTextsExpected&) = delete;
};

} // namespace lc::test
