#include "app/castkit/ImageButton.h"

#include "app/core/ImageAsset.h"

#include <QIcon>
#include <QPushButton>
#include <QVariant>

namespace lc {
namespace {

constexpr const char* kImageProperty = "lcImageName";
constexpr const char* kSelectedImageProperty = "lcSelectedImageName";

} // namespace

void setImageButtonPicture(QPushButton* button, const QString& imageName, const std::optional<QString>& selectedImageName)
{
    QIcon icon(ImageAsset::path(imageName));
    if (selectedImageName)
        icon.addFile(ImageAsset::path(*selectedImageName), QSize(), QIcon::Normal, QIcon::On);
    button->setIcon(icon);
    button->setProperty(kImageProperty, imageName);
    button->setProperty(kSelectedImageProperty, selectedImageName.value_or(QString()));
}

QString imageButtonPicture(const QPushButton* button)
{
    const QString selected = button->property(kSelectedImageProperty).toString();
    if (button->isCheckable() && button->isChecked() && !selected.isEmpty())
        return selected;
    return button->property(kImageProperty).toString();
}

QPushButton* makeImageButton(QWidget* parent, const QString& imageName, const std::optional<QString>& selectedImageName)
{
    auto* button = new QPushButton(parent);
    button->setFlat(true);
    button->setCheckable(selectedImageName.has_value());
    button->setFocusPolicy(Qt::StrongFocus);
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; padding: 0; }"
                                         "QPushButton:focus { border: 1px solid #25ffff; border-radius: 4px; }"));
    setImageButtonPicture(button, imageName, selectedImageName);
    return button;
}

QPushButton* makeNamedImageButton(QWidget* parent, const QString& imageName, const QString& accessibleName, QSize size)
{
    QPushButton* button = makeImageButton(parent, imageName);
    button->setAccessibleName(accessibleName);
    button->setToolTip(accessibleName);
    button->setFixedSize(size);
    return button;
}

} // namespace lc
