#include "app/allowlist/WholeScreenWarning.h"

#include "app/core/HomeManger.h"
#include "app/core/Localization.h"
#include "app/ui/TextMeasure.h"

#include <QTextEdit>

namespace lc::WholeScreenWarning {

bool isNeeded(const ScreenSource& source)
{
    HomeManger& home = HomeManger::shared();
    return !source.canHideWindows() && home.isAllowListEnable() && !home.allowBundleIDs().isEmpty();
}

AlertSheet* make(std::function<void(bool)> answer)
{
    auto* sheet = new AlertSheet;
    sheet->setDescription(Localization::localized(QStringLiteral("AllowListWholeScreenDescription")));
    sheet->alertTitleText()->setPlainText(Localization::localized(QStringLiteral("AllowListWholeScreenTitle")));
    sheet->setAlertType(AlertType::confirm);
    // Cancel and Confirm.
    sheet->setRequestType(RequestType::disconnect);
    const int height = measureTextHeight(sheet->descriptionText()->toPlainText(), AlertSheet::kDescriptionWidth);
    sheet->setFixedSize(AlertSheet::kWidth, height + AlertSheet::kBaseHeight);
    QObject::connect(sheet, &QDialog::finished, sheet, [sheet, answer = std::move(answer)](int) {
        if (answer)
            answer(sheet->confirmType() == ConfirmType::confirm);
    });
    return sheet;
}

} // namespace lc::WholeScreenWarning
