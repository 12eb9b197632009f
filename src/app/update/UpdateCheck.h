#pragma once

// The two ways an update check starts: the user's menu item (internet check, checking sheet, query)
// and the automatic one after launch or after the EULA (internet check, administrators only, offer
// only above the skipped version). Without an update service address nothing is contacted.

namespace lc {

namespace UpdateCheck {

inline constexpr const char* kNoUpdateServiceKey = "NoUpdateServiceDescription";

void checkForUpdateByUser();
void checkForUpdateAutomatically();

} // namespace UpdateCheck

} // namespace lc
