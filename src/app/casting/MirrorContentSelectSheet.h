#pragma once

// The sheet in which the user chooses what a screen cast shows: a display, the extended display, or
// one application window. Two tabs (Screens, Windows) over tiles of the choices, rebuilt every 3 s;
// under them the allow-list row (on the Screens tab) and, beside Mirror and Cancel, a box that
// remembers the chosen display for the next cast. Its outcome is confirmType(), and the choice is in
// HomeManger (currentMirrorContent, mirrorContentType, lastMirrorContent, lastMirrorContentType);
// QDialog::result() is Accepted exactly when confirmType() is confirm. Mirror also stores the
// remembered display ("isRememberScreenEnabled", "isRememberedScreenExtended", "rememberedDisplayID").
//
// Presenters: empty HomeManger's mirrorContents (the home page also sets both tab fields to screen and
// isMirrorSheetFirstOn), make the sheet, size it 696 x 566 and present it window-modal.
//
// Keyboard: Tab walks the tabs, the tiles, the allow-list row, Cancel, Mirror and the remember box;
// the arrow keys move between tiles; Return on a tile picks it, Return elsewhere is Mirror, Escape is
// Cancel.

#include "app/ui/AlertSheet.h"
#include "platform/foundation/NotificationCenter.h"

#include <QDialog>
#include <QPointer>

#include <functional>
#include <memory>

class QAbstractButton;
class QGridLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QTimer;

namespace lc {

class MirrorContentCell;
class MirrorContentLoader;
class ScreenRecorder;

class MirrorContentSelectSheet : public QDialog {
    Q_OBJECT
public:
    static constexpr QSize kSize{696, 566};
    static constexpr int kRefreshIntervalMs = 3000;
    // The dialog property presenters recognise the sheet by.
    static constexpr const char* kSheetProperty = "isMirrorContentSelectSheet";

    // Lists through `recorder`, or through a recorder on the session's screen source when none is
    // given.
    explicit MirrorContentSelectSheet(QWidget* parent = nullptr, std::shared_ptr<ScreenRecorder> recorder = {});
    ~MirrorContentSelectSheet() override;

    // The allow-list editor laid over the sheet: made by the shell (the editor is a window of its own
    // part). `onDismiss` is to run after the editor's Save. Without a maker the row opens nothing.
    using AllowListEditorMaker =
        std::function<QWidget*(QWidget* parent, bool startWithToggleForcedOn, std::function<void()> onDismiss)>;
    static void setAllowListEditorMaker(AllowListEditorMaker maker);

    ConfirmType confirmType() const { return confirmType_; }

    // The views, for the owner's tests and screenshots.
    QPushButton* screensButton() const { return screensButton_; }
    QPushButton* windowsButton() const { return windowsButton_; }
    QPushButton* mirrorButton() const { return mirrorButton_; }
    QPushButton* cancelButton() const { return cancelButton_; }
    QAbstractButton* allowListToggle() const { return allowListToggle_; }
    QLabel* allowListLabel() const { return allowListLabel_; }
    QWidget* allowListRowView() const { return allowListRowView_; }
    QWidget* rememberScreenView() const { return rememberScreenView_; }
    bool isRememberScreenChecked() const { return isRememberScreenChecked_; }
    // The tiles shown now, in order.
    QList<MirrorContentCell*> cells() const;
    bool isRefreshing() const;
    // Builds finished since the sheet was made (tests wait on it).
    int buildCount() const { return buildCount_; }

    // The actions of the views, callable as the views call them.
    void didTypeClick(int tag);
    void didMirrorClick();
    void didCancelClick();
    void didTapRememberScreen();
    void didAllowListToggle();
    void didTapAllowListRow();
    void didSelectItem(int index);
    void checkContent();
    void updateAllowListRow();
    // Escape: the same as Cancel.
    void reject() override;

signals:
    // After every build has been shown.
    void contentUpdated();

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildViews();
    void loadMirrorContents();
    void updateMirrorContentView();
    void reloadCells();
    void configureCell(MirrorContentCell* cell, int index);
    void applyMirrorButtonLook();
    void setTabLook();
    void setScreenRowsVisible(bool visible);
    void presentAllowListManagement(bool startWithToggleForcedOn);
    void dismissAllowListManagement();
    void didAllowListSettingChange();
    void closeAlertView();
    void finish(ConfirmType type);
    void stopTimer();

    QPushButton* screensButton_ = nullptr;
    QPushButton* windowsButton_ = nullptr;
    QLabel* titleText_ = nullptr;
    QScrollArea* mirrorContentScrollView_ = nullptr;
    QWidget* mirrorContentCollectionView_ = nullptr;
    QGridLayout* grid_ = nullptr;
    QPushButton* mirrorButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    QWidget* allowListRowView_ = nullptr;
    QLabel* allowListGearIcon_ = nullptr;
    QLabel* allowListLabel_ = nullptr;
    QLabel* allowListChevronView_ = nullptr;
    QAbstractButton* allowListToggle_ = nullptr;
    QWidget* allowListSeparator_ = nullptr;
    QWidget* allowListBottomSeparator_ = nullptr;
    QWidget* rememberScreenView_ = nullptr;
    QLabel* rememberScreenCheckbox_ = nullptr;
    QLabel* rememberScreenLabel_ = nullptr;
    bool isRememberScreenChecked_ = false;
    std::shared_ptr<ScreenRecorder> screenRecorder_;
    MirrorContentLoader* loader_ = nullptr;
    ConfirmType confirmType_ = ConfirmType::cancel;
    QTimer* checkContentTimer_ = nullptr;
    QList<MirrorContentCell*> cells_;
    QPointer<QWidget> allowListEditor_;
    int buildCount_ = 0;
    bool appeared_ = false;
    Observations observations_;
};

} // namespace lc
