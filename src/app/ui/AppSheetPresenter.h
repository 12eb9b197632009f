#pragma once

// The sheets that concern the whole application (the board's requests, new-version notices, the update
// offer, the generic alert, the download, update-checking and password sheets), presented on the main
// window's current content. The application delegate owns one and hands it out.

#include "app/ui/AlertSheet.h"
#include "app/ui/AttributedText.h"

#include <QString>

class QDialog;
class QWidget;

namespace lc {

class ViewController;

// What the presenters need of the application delegate.
class MainWindowAccess {
public:
    virtual ~MainWindowAccess() = default;
    virtual QWidget* mainWindow() const = 0;
    // The main window's current content, on which sheets are presented.
    virtual ViewController* contentViewController() const = 0;
};

// The update offer as the presenters dress it.
class OTASheetView {
public:
    virtual ~OTASheetView() = default;
    virtual QDialog* dialog() = 0;
    virtual void setDescription(const AttributedText& text) = 0;
    virtual QString descriptionPlainText() const = 0;
    virtual QString checkBoxLabelPlainText() const = 0;
    virtual void setCheckBoxHidden(bool hidden) = 0;
    // Space between the check-box area and the confirm button.
    virtual void setConfirmButtonTopSpacing(int points) = 0;
};

class OTACheckingSheetView {
public:
    virtual ~OTACheckingSheetView() = default;
    virtual QDialog* dialog() = 0;
    virtual QString descriptionPlainText() const = 0;
    virtual void startLoadingRotation() = 0;
};

// Makes the sheets that other parts of the application own; each handles its own buttons.
class AppSheetFactory {
public:
    virtual ~AppSheetFactory() = default;
    virtual OTASheetView* makeOTASheet() = 0;
    virtual OTACheckingSheetView* makeOTACheckingSheet() = 0;
    virtual QDialog* makeDownloadSheet() = 0;
    virtual QDialog* makePasswordSheet() = 0;
};

class AppSheetPresenter {
public:
    static constexpr int kSheetWidth = 306;
    static constexpr int kFixedSheetHeight = 135;
    static constexpr int kOTACheckingExtraHeight = 157;
    static constexpr int kOTAStartedByUserExtraHeight = 122;
    static constexpr int kOTAAutomaticExtraHeight = 136;
    static constexpr int kCheckBoxLabelWidth = 226;

    AppSheetPresenter(MainWindowAccess& delegate, AppSheetFactory& sheets);

    void showAskPermission();
    void showAskCastPermission();
    void showNewVersionAlert(RequestType request);
    void showOTASheet(bool startedByUser);
    void showDoNotDisturbAlert();
    AlertSheet* showAlert(const QString& title, const QString& description, AlertType type, RequestType request);
    AlertSheet* showAlertSheet(const QString& title, const AttributedText& description, AlertType type,
                               RequestType request);
    void showDownloadSheet();
    void showOTACheckingSheet();
    void showPasswordSheet();

    bool isSheetAttached() const;

private:
    AlertSheet* present(AlertSheet* sheet, const QString& title, AlertType type, RequestType request, int extraHeight);
    void presentOnContent(QDialog* sheet);

    MainWindowAccess& delegate_;
    AppSheetFactory& sheets_;
};

} // namespace lc
