#include "app/media/ImageMediaShareViewController.h"

#include "app/core/MediaPickers.h"

#include <QImageReader>

namespace lc {

ImageMediaShareViewController::ImageMediaShareViewController(QWidget* parent)
    : MediaShareViewController(Kind{.playType = PlayMediaType::image,
                                    .category = CastCategory::image,
                                    .selectedNotification = MediaPickers::kImageDidSelected,
                                    .fileButtonImage = "toolbar_photo_file_normal",
                                    .list = &HomeManger::imageListArray,
                                    .index = &HomeManger::imageListIndex,
                                    .lastIndex = &HomeManger::lastImageListIndex,
                                    .resetsVideoTime = false},
                               parent)
{
}

QImage ImageMediaShareViewController::previewOf(const QString& path)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    return reader.read();
}

} // namespace lc
