// The chooser's allow-list row: its title and switch, and the editor laid over the sheet.

#include "app/casting/MirrorContentSelectSheet.h"

#include "app/casting/MirrorContentSheetParts.h"
#include "app/core/AppNotifications.h"
#include "app/core/HomeManger.h"
#include "app/core/SettingsKeys.h"
#include "app/ui/ButtonStyles.h"
#include "app/ui/Palette.h"
#include "platform/foundation/NotificationCenter.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>

namespace lc {

using namespace mirrorsheet;

namespace {

MirrorContentSelectSheet::AllowListEditorMaker& editorMaker()
{
    static MirrorContentSelectSheet::AllowListEditorMaker maker;
    return maker;
}

} // namespace

void MirrorContentSelectSheet::setAllowListEditorMaker(AllowListEditorMaker maker)
{
    editorMaker() = std::move(maker);
}

void MirrorContentSelectSheet::updateAllowListRow()
{
    HomeManger& home = HomeManger::shared();
    const bool enabled = home.isAllowListEnable();
    QString title = text("AllowListRowTitle");
    if (enabled)
        title += QStringLiteral(" (%1)").arg(home.allowBundleIDs().size());
    allowListLabel_->setText(title);
    allowListToggle_->setChecked(enabled);
}

void MirrorContentSelectSheet::didAllowListToggle()
{
    HomeManger& home = HomeManger::shared();
    if (allowListToggle_->isChecked() && home.allowBundleIDs().isEmpty()) {
        // Nothing to allow yet: the editor opens with its own switch on; only its Save stores anything.
        allowListToggle_->setChecked(false);
        presentAllowListManagement(true);
        return;
    }
    home.storage().set(QString::fromLatin1(settings::kIsAllowListEnable), allowListToggle_->isChecked());
    home.storage().synchronize();
    updateAllowListRow();
    NotificationCenter::defaultCenter().post(QString::fromLatin1(notifications::kAllowListSettingChanged));
}

void MirrorContentSelectSheet::didTapAllowListRow()
{
    presentAllowListManagement(false);
}

void MirrorContentSelectSheet::presentAllowListManagement(bool startWithToggleForcedOn)
{
    if (!editorMaker())
        return;
    QPointer<MirrorContentSelectSheet> self(this);
    QWidget* editor = editorMaker()(this, startWithToggleForcedOn, [self] {
        if (self)
            self->dismissAllowListManagement();
    });
    if (!editor)
        return;
    editor->setParent(this);
    editor->setGeometry(rect());
    editor->show();
    editor->raise();
    editor->setFocus(Qt::OtherFocusReason);
    allowListEditor_ = editor;
}

void MirrorContentSelectSheet::dismissAllowListManagement()
{
    if (allowListEditor_) {
        allowListEditor_->hide();
        allowListEditor_->deleteLater();
    }
    allowListEditor_.clear();
    updateAllowListRow();
}

void MirrorContentSelectSheet::didAllowListSettingChange()
{
    updateAllowListRow();
    HomeManger& home = HomeManger::shared();
    if (home.mirrorSelectedContentType == MirrorContentType::screen && !home.selectedMirrorContent &&
        home.currentMirrorContent) {
        home.selectedMirrorContent = home.currentMirrorContent;
        applyOutlineStyle(mirrorButton_, Palette::panelBackground(), Qt::white, kButtonCornerRadius);
    }
}

} // namespace lc
