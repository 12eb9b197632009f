#pragma once

// The media cast window for pictures: the current picture as the preview, no playback control.

#include "app/media/MediaShareViewController.h"

namespace lc {

class ImageMediaShareViewController : public MediaShareViewController {
    Q_OBJECT
public:
    explicit ImageMediaShareViewController(QWidget* parent = nullptr);

protected:
    QImage previewOf(const QString& path) override;
};

} // namespace lc
