// The shared-files page and the sheets shown while it is the main window's content: the board's requests
// and the alert that ends a failed batch. The end of the session is SessionPage's, as on every page of a
// session.

#include "app/core/HomeManger.h"
#include "app/sessionkit/SessionPage.h"
#include "app/sharedmedia/ShareMediaViewController.h"
#include "app/ui/AlertSheet.h"

namespace lc {

void ShareMediaViewController::dismissViewController(QDialog* sheet)
{
    ViewController::dismissViewController(sheet);
    const auto* alert = qobject_cast<const AlertSheet*>(sheet);
    if (!alert || SessionPage::sheetDidClose(this, *alert) != SessionPage::Outcome::none)
        return;
    if (alert->requestType() == RequestType::downloadMediaFailed) {
        HomeManger::shared().isDownloading = false;
        updateDownloadControls(true);
    }
}

} // namespace lc
