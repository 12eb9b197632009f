#include "app/discovery/DiscoveryTutorialView.h"

#include "app/core/SettingsKeys.h"
#include "app/discovery/DiscoveryView.h"
#include "app/discovery/TextField.h"

#include <QLabel>
#include <QPushButton>

namespace lc {

namespace {

const QString kPairingRow = QStringLiteral("pairingRow");
const QString kBoardList = QStringLiteral("boardList");

} // namespace

TutorialOverlay::SeenFlag DiscoveryTutorialView::seen()
{
    return {QString::fromLatin1(settings::kIsDiscoveryTutorial), true};
}

DiscoveryTutorialView::DiscoveryTutorialView(QWidget* parent) : TutorialOverlay(seen(), parent)
{
    setObjectName(QStringLiteral("DiscoveryTutorialView"));
    setBackdrop(QString::fromLatin1(kBackgroundImage));
    addTip({QString::fromLatin1(kPairingCodeDescriptionKey), kPairingRow, Side::above, Qt::AlignLeft, kTextPixels});
    addTip({QString::fromLatin1(kDeviceListDescriptionKey), kBoardList, Side::below, Qt::AlignLeft, kTextPixels});
}

void DiscoveryTutorialView::setPage(DiscoveryView* page)
{
    setTarget(kPairingRow, {page->pairingCodeImage(), page->pairingCodeText(), page->connectButton()});
    setTarget(kBoardList, {page->deviceListScrollView()});
}

QLabel* DiscoveryTutorialView::pairingCodeDescriptionText() const
{
    return tip(QString::fromLatin1(kPairingCodeDescriptionKey));
}

QLabel* DiscoveryTutorialView::deviceListDescriptionText() const
{
    return tip(QString::fromLatin1(kDeviceListDescriptionKey));
}

} // namespace lc
