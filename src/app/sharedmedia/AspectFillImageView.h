#pragma once

// A picture that fills its square, cropped to keep its proportions, with rounded corners.

#include <QImage>
#include <QWidget>

namespace lc {

class AspectFillImageView : public QWidget {
    Q_OBJECT
public:
    static constexpr double kCornerRadius = 4;

    explicit AspectFillImageView(QWidget* parent = nullptr);

    // An empty image clears the view.
    void setImage(const QImage& image);
    const QImage& image() const { return image_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage image_;
};

} // namespace lc
