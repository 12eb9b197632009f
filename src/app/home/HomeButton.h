#pragma once

// The category buttons of the home page. They draw a panel with the category's picture and their own
// title at a fixed place under it (HomeButton) or beside it (HomeBigButton), in a colour that follows the
// button's state; on, the picture is the alternate one and the panel is outlined.

#include <QAbstractButton>
#include <QImage>
#include <QString>

namespace lc {

class HomeButton : public QAbstractButton {
    Q_OBJECT
public:
    // Where the title's box lies below the vertically centred position.
    static constexpr double kTitleOffset = 41.0;
    static constexpr double kTitleLift = 3.0;
    static constexpr double kPictureSize = 52.0;
    static constexpr double kPictureTop = 22.0;
    static constexpr double kCornerRadius = 12.0;

    explicit HomeButton(QWidget* parent = nullptr);

    QString titleText() const { return titleText_; }
    void setTitleText(const QString& text);
    // The picture off and on (the alternate picture).
    void setImages(const QString& normal, const QString& selected);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // The title's column; the big button puts it in the right half.
    virtual QRectF titleColumn() const;
    virtual Qt::Alignment titleAlignment() const { return Qt::AlignHCenter; }
    virtual double titleTop(double columnHeight, double textHeight) const;
    // Where the picture goes, its proportions kept.
    virtual QRectF pictureBox() const;

private:
    QString titleText_;
    QString normalImage_;
    QString selectedImage_;
    // The picture last painted: its name, its natural size and its drawing at the screen's pixels.
    struct Picture {
        QString name;
        QSize natural;
        QImage drawing;
    };
    Picture picture_;
};

class HomeBigButton : public HomeButton {
    Q_OBJECT
public:
    static constexpr double kColumnGap = 9.0;
    static constexpr double kBigPictureSize = 64.0;

    using HomeButton::HomeButton;

protected:
    QRectF titleColumn() const override;
    Qt::Alignment titleAlignment() const override { return Qt::AlignLeft; }
    double titleTop(double columnHeight, double textHeight) const override;
    QRectF pictureBox() const override;
};

} // namespace lc
