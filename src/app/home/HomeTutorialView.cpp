#include "app/home/HomeTutorialView.h"

#include "app/core/HomeManger.h"
#include "app/core/SettingsKeys.h"

namespace lc {

namespace {

QString latin1(const char* text)
{
    return QString::fromLatin1(text);
}

} // namespace

HomeTutorialView::HomeTutorialView(QWidget* parent)
    : TutorialOverlay({latin1(settings::kIsHomeTutorialVersion), latin1(HomeManger::HomeTutorialVersion)}, parent)
{
    setObjectName(QStringLiteral("HomeTutorialView"));
    setBackdrop(latin1(kBackgroundImage));
    // The favourite and the board's camera at the left run right, the shared files and host at the right
    // run left; each with a line up to its item.
    for (const auto& [key, align] : {std::pair{kFavoriteDescriptionKey, Qt::AlignLeft}, std::pair{kBYOMDescriptionKey, Qt::AlignLeft},
                                     std::pair{kShareMediaDescriptionKey, Qt::AlignRight},
                                     std::pair{kHostDescriptionKey, Qt::AlignRight}})
        addTip({latin1(key), latin1(key), Side::below, align, kTextPixels, true});
}

void HomeTutorialView::setItems(QWidget* favorite, QWidget* byom, QWidget* shareMedia, QWidget* host)
{
    setTarget(latin1(kFavoriteDescriptionKey), {favorite});
    setTarget(latin1(kBYOMDescriptionKey), {byom});
    setTarget(latin1(kShareMediaDescriptionKey), {shareMedia});
    setTarget(latin1(kHostDescriptionKey), {host});
}

QLabel* HomeTutorialView::hostDescriptionText() const
{
    return tip(latin1(kHostDescriptionKey));
}

QLabel* HomeTutorialView::favoriteDescriptionText() const
{
    return tip(latin1(kFavoriteDescriptionKey));
}

QLabel* HomeTutorialView::byomDescriptionText() const
{
    return tip(latin1(kBYOMDescriptionKey));
}

QLabel* HomeTutorialView::shareMediaDescriptionText() const
{
    return tip(latin1(kShareMediaDescriptionKey));
}

} // namespace lc
