#include "app/ui/AppSheetPresenter.h"

#include "app/core/HomeManger.h"
#include "app/core/Localization.h"
#include "app/ui/Palette.h"
#include "app/ui/TextMeasure.h"
#include "app/ui/ViewController.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/NotificationCenter.h"

#include <QDialog>
#include <QTextEdit>

#include <array>
#include <utility>

namespace lc {

namespace {

// Cast category text -> the localized name of the source the requester wants to show.
constexpr std::array<std::pair<const char*, const char*>, 10> kCastSourceTitles{{
    {"video", "HomeVideoButtonTitle"},
    {"image", "HomeImageButtonTitle"},
    {"screen", "HomeMirrorButtonTitle"},
    {"camera", "HomeCameraButtonTitle"},
    {"airplay", "HomeAirplayButtonTitle"},
    {"miracast", "HomeMiracastButtonTitle"},
    {"chromecast", "HomeChromecastButtonTitle"},
    {"tx", "HomeTXButtonTitle"},
    {"document", "HomeDocumentButtonTitle"},
    {"webcasting_screen", "HomeWebcastingButtonTitle"},
}};
constexpr const char* kDefaultCastSourceTitle = "HomeMirrorButtonTitle";

QString castSourceTitleKey(const std::optional<QString>& category)
{
    if (category)
        for (const auto& [name, key] : kCastSourceTitles)
            if (*category == QLatin1String(name))
                return QString::fromUtf8(key);
    return QString::fromUtf8(kDefaultCastSourceTitle);
}

} // namespace

AppSheetPresenter::AppSheetPresenter(MainWindowAccess& delegate, AppSheetFactory& sheets)
    : delegate_(delegate), sheets_(sheets)
{
}

bool AppSheetPresenter::isSheetAttached() const
{
    return ViewController::attachedSheet(delegate_.mainWindow()) != nullptr;
}

void AppSheetPresenter::presentOnContent(QDialog* sheet)
{
    if (ViewController* content = delegate_.contentViewController()) {
        content->presentAsSheet(sheet);
        return;
    }
    // A content that reads no sheet outcomes (a consent page) still shows the sheet: the update offer
    // that follows agreeing to the licence comes while it is there.
    if (QWidget* window = delegate_.mainWindow()) {
        ViewController::presentAsSheet(window, sheet);
        return;
    }
    LC_LOG_WARN("[AppDelegate] no main window to present a sheet on");
    sheet->deleteLater();
}

AlertSheet* AppSheetPresenter::present(AlertSheet* sheet, const QString& title, AlertType type, RequestType request,
                                       int extraHeight)
{
    sheet->alertTitleText()->setPlainText(title);
    sheet->setAlertType(type);
    sheet->setRequestType(request);
    const int h = measureTextHeight(sheet->descriptionText()->toPlainText(), AlertSheet::kDescriptionWidth);
    sheet->setFixedSize(AlertSheet::kWidth, h + AlertSheet::kBaseHeight + extraHeight);
    presentOnContent(sheet);
    return sheet;
}

AlertSheet* AppSheetPresenter::showAlert(const QString& title, const QString& description, AlertType type,
                                         RequestType request)
{
    auto* sheet = new AlertSheet;
    sheet->setDescription(description);
    return present(sheet, title, type, request, 0);
}

AlertSheet* AppSheetPresenter::showAlertSheet(const QString& title, const AttributedText& description, AlertType type,
                                              RequestType request)
{
    auto* sheet = new AlertSheet;
    sheet->setDescription(description);
    LC_LOG_INFO("[AppSheetPresenter] AlertSheet string : {}", description.text);
    return present(sheet, title, type, request, request == RequestType::cast ? AlertSheet::kCastPreviewHeight : 0);
}

void AppSheetPresenter::showAskPermission()
{
    if (isSheetAttached())
        return;
    const std::optional<QString> name = HomeManger::shared().requestDevice.name;
    if (!name)
        return;
    AttributedText text{Localization::localized(QStringLiteral("AskPermissionName")).arg(*name),
                        Palette::textPrimary(), {}};
    text.highlightFirst(*name, Palette::accentCyan());
    MainQueue::async([this, text] { showAlertSheet(QString(), text, AlertType::confirm, RequestType::hostControl); });
}

void AppSheetPresenter::showAskCastPermission()
{
    if (isSheetAttached())
        return;
    const Device& device = HomeManger::shared().requestDevice;
    if (!device.name)
        return;
    const QString source = Localization::localized(castSourceTitleKey(device.category));
    AttributedText text{*device.name + QLatin1Char(' ') +
                            Localization::localized(QStringLiteral("AskCastPermissionName")).arg(source),
                        Palette::textPrimary(),
                        {}};
    text.highlightFirst(*device.name, Palette::accentCyan()).highlightFirst(source, Palette::accentCyan());
    MainQueue::async([this, text] { showAlertSheet(QString(), text, AlertType::confirm, RequestType::cast); });
}

void AppSheetPresenter::showNewVersionAlert(RequestType request)
{
    if (isSheetAttached())
        NotificationCenter::defaultCenter().post(AlertSheet::kDismissAllAlertview);
    QString description;
    if (request == RequestType::hostNeedUpdate)
        description = Localization::localized(QStringLiteral("HostNewVersionDescription"));
    else if (request == RequestType::clientNeedUpdate)
        description = Localization::localized(QStringLiteral("ClientNewVersionDescription"));
    else
        return;
    LC_LOG_INFO("[AppSheetPresenter] {} needs an update", request == RequestType::clientNeedUpdate ? "this client" : "the board");
    MainQueue::async([this, description, request] { showAlert(QString(), description, AlertType::alert, request); });
}

void AppSheetPresenter::showOTASheet(bool startedByUser)
{
    if (isSheetAttached())
        NotificationCenter::defaultCenter().post(AlertSheet::kDismissAllAlertview);
    MainQueue::async([this, startedByUser] {
        const QString version = HomeManger::shared().newVersionName;
        AttributedText text{Localization::localized(QStringLiteral("UpdateNewVersionDescription")).arg(version),
                            Palette::textPrimary(),
                            {}};
        text.highlightFirst(version, Palette::accentCyan());
        OTASheetView* sheet = sheets_.makeOTASheet();
        if (!sheet) {
            LC_LOG_WARN("[AppSheetPresenter] no update offer could be made");
            return;
        }
        sheet->setDescription(text);
        const int h = measureTextHeight(sheet->descriptionPlainText(), AlertSheet::kDescriptionWidth);
        const int h2 = measureTextHeight(sheet->checkBoxLabelPlainText(), kCheckBoxLabelWidth);
        sheet->setCheckBoxHidden(startedByUser);
        sheet->dialog()->setFixedSize(kSheetWidth, startedByUser ? h + kOTAStartedByUserExtraHeight
                                                                 : h + kOTAAutomaticExtraHeight + h2);
        sheet->setConfirmButtonTopSpacing(startedByUser ? 24 : h2 + 38);
        presentOnContent(sheet->dialog());
    });
}

void AppSheetPresenter::showDoNotDisturbAlert()
{
    if (isSheetAttached())
        return;
    MainQueue::async([this] {
        showAlert(QString(), Localization::localized(QStringLiteral("DoNotDisturbAlertDescription")), AlertType::alert,
                  RequestType::doNotDisturb);
    });
}

void AppSheetPresenter::showDownloadSheet()
{
    MainQueue::async([this] {
        QDialog* sheet = sheets_.makeDownloadSheet();
        if (!sheet) {
            LC_LOG_WARN("[AppSheetPresenter] no installer download sheet could be made");
            return;
        }
        sheet->setFixedSize(kSheetWidth, kFixedSheetHeight);
        presentOnContent(sheet);
    });
}

void AppSheetPresenter::showOTACheckingSheet()
{
    MainQueue::async([this] {
        OTACheckingSheetView* sheet = sheets_.makeOTACheckingSheet();
        if (!sheet) {
            LC_LOG_WARN("[AppSheetPresenter] no update check sheet could be made");
            return;
        }
        const int h = measureTextHeight(sheet->descriptionPlainText(), AlertSheet::kDescriptionWidth);
        sheet->dialog()->setFixedSize(kSheetWidth, h + kOTACheckingExtraHeight);
        presentOnContent(sheet->dialog());
        sheet->startLoadingRotation();
    });
}

void AppSheetPresenter::showPasswordSheet()
{
    MainQueue::async([this] {
        QDialog* sheet = sheets_.makePasswordSheet();
        if (!sheet)
            return;
        sheet->setFixedSize(kSheetWidth, kFixedSheetHeight);
        presentOnContent(sheet);
    });
}

} // namespace lc
