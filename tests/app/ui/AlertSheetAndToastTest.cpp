#include "app/ui/AlertSheet.h"
#include "app/ui/ButtonStyles.h"
#include "app/ui/AppSheetPresenter.h"
#include "app/core/BoardRequests.h"
#include "app/core/HomeManger.h"
#include "app/core/ImageHelpers.h"
#include "app/core/Localization.h"
#include "app/ui/PaddingButton.h"
#include "app/ui/Palette.h"
#include "app/ui/TextMeasure.h"
#include "app/ui/ToastViewController.h"
#include "app/ui/OverlayWindowShape.h"
#include "platform/x11/DesktopCompositing.h"
#include "app/channel/SocketManager.h"
#include "LoopbackHttpServer.h"
#include "SharedFileServer.h"
#include "app/discovery/PasswordSheet.h"
#include "app/ui/ViewController.h"
#include "platform/foundation/NotificationCenter.h"

#include "KeyboardCheck.h"
#include "LayoutCheck.h"
#include "TestUtil.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QTextCursor>
#include <thread>
#include <QMainWindow>
#include <QPointer>
#include <QProcess>
#include <QScopeGuard>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

using namespace lc;
using namespace std::chrono_literals;

namespace {

QString text(const char* key)
{
    return Localization::localized(QString::fromUtf8(key));
}

// A main-window content that records the outcome of each sheet it presented.
class RecordingContent : public ViewController {
public:
    std::vector<std::pair<RequestType, ConfirmType>> outcomes;
    void dismissViewController(QDialog* sheet) override
    {
        if (auto* alert = qobject_cast<AlertSheet*>(sheet))
            outcomes.emplace_back(alert->requestType(), alert->confirmType());
    }
};

struct Window : MainWindowAccess, AppSheetFactory {
    QMainWindow window;
    RecordingContent* content = new RecordingContent;
    Window()
    {
        window.setCentralWidget(content);
        window.resize(426, 656);
        window.show();
    }
    QWidget* mainWindow() const override { return const_cast<QMainWindow*>(&window); }
    ViewController* contentViewController() const override { return content; }
    OTASheetView* makeOTASheet() override { return nullptr; }
    OTACheckingSheetView* makeOTACheckingSheet() override { return nullptr; }
    QDialog* makeDownloadSheet() override { return new QDialog; }
    QDialog* makePasswordSheet() override { return new PasswordSheet; }
};

AlertSheet* present(Window& w, RequestType request, AlertType type, const QString& description = "Description")
{
    auto* sheet = new AlertSheet;
    sheet->setDescription(description);
    sheet->setRequestType(request);
    sheet->setAlertType(type);
    sheet->setFixedSize(AlertSheet::kWidth, 200);
    w.content->presentAsSheet(sheet);
    return sheet;
}

} // namespace

TEST(AlertSheet, RawValuesOutsideTheirRangesGiveNoValue)
{
    EXPECT_EQ(requestTypeFromRaw(21), RequestType::downloadMediaFailed);
    EXPECT_FALSE(requestTypeFromRaw(22));
    EXPECT_FALSE(requestTypeFromRaw(-1));
    EXPECT_EQ(alertTypeFromRaw(1), AlertType::alert);
    EXPECT_FALSE(alertTypeFromRaw(2));
    EXPECT_EQ(confirmTypeFromRaw(3), ConfirmType::close);
    EXPECT_FALSE(confirmTypeFromRaw(4));
}

TEST(AlertSheet, ShowsTheButtonsOfEachRequestType)
{
    struct Row {
        RequestType request;
        AlertType type;
        const char* cancel;
        const char* confirm; // nullptr: one button
    };
    const Row rows[] = {
        {RequestType::hostControl, AlertType::confirm, "DenyButtonTitle", "ApproveButtonTitle"},
        {RequestType::cast, AlertType::confirm, "DenyButtonTitle", "ApproveButtonTitle"},
        {RequestType::clearAll, AlertType::confirm, "CancelButtonTitle", "ClearAllAnnotationConfirmButtonTitle"},
        {RequestType::clearAnnotation, AlertType::confirm, "CancelButtonTitle", "ClearAllAnnotationConfirmButtonTitle"},
        {RequestType::disconnect, AlertType::confirm, "CancelButtonTitle", "ConfirmButtonTitle"},
        {RequestType::abandonMC, AlertType::confirm, "CancelButtonTitle", "ConfirmButtonTitle"},
        {RequestType::disconnectAll, AlertType::confirm, "CancelButtonTitle", "ConfirmButtonTitle"},
        {RequestType::connecting, AlertType::alert, "CancelButtonTitle", nullptr},
        {RequestType::connectRetry, AlertType::confirm, "Fine", "RetryConnection"},
        {RequestType::downloadOTAFailed, AlertType::confirm, "DownloadOTARetryButton", "ConfirmButtonTitle"},
        {RequestType::screenCapturePrivacy, AlertType::confirm, "SettingButtonTitle", "ConfirmButtonTitle"},
        {RequestType::connectFail, AlertType::alert, "ConfirmButtonTitle", nullptr},
        {RequestType::alert, AlertType::alert, "ConfirmButtonTitle", nullptr},
        {RequestType::doNotDisturb, AlertType::alert, "ConfirmButtonTitle", nullptr},
        {RequestType::downloadMediaFailed, AlertType::alert, "ConfirmButtonTitle", nullptr},
    };
    Window w;
    for (const Row& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.request));
        AlertSheet* sheet = present(w, row.request, row.type);
        EXPECT_EQ(sheet->cancelButton()->text(), text(row.cancel));
        EXPECT_TRUE(sheet->cancelButton()->isVisible());
        if (row.confirm) {
            ASSERT_TRUE(sheet->confirmButton()->isVisible());
            EXPECT_EQ(sheet->confirmButton()->text(), text(row.confirm));
            // Cancel sits left of confirm, 10 apart, 24 below the description, both 24 high.
            EXPECT_EQ(sheet->cancelButton()->geometry().right() + 1 + 10, sheet->confirmButton()->geometry().left());
            EXPECT_EQ(sheet->confirmButton()->geometry().right() + 1, AlertSheet::kWidth - 20);
            EXPECT_EQ(sheet->confirmButton()->height(), 24);
            if (row.request != RequestType::cast) {
                EXPECT_EQ(sheet->cancelButton()->y(), sheet->descriptionText()->geometry().bottom() + 1 + 24);
            }
        } else {
            EXPECT_EQ(sheet->cancelButton()->geometry().right() + 1, AlertSheet::kWidth - 20);
        }
        sheet->didCancelClick();
        test::pump();
    }
    ASSERT_EQ(w.content->outcomes.size(), std::size(rows));
    for (const auto& [request, confirm] : w.content->outcomes)
        EXPECT_EQ(confirm, ConfirmType::cancel); // also the only button of an alert
}

TEST(AlertSheet, ClosingNotificationsEndTheSheetsTheyConcern)
{
    const RequestType requests[] = {RequestType::hostControl, RequestType::cast, RequestType::disconnect,
                                    RequestType::alert};
    struct Row {
        const char* name;
        std::vector<std::optional<ConfirmType>> expected; // per request above; nullopt: stays open
    };
    const Row rows[] = {
        {AlertSheet::kCloseMainControlAlertview, {ConfirmType::dismiss, std::nullopt, std::nullopt, std::nullopt}},
        {AlertSheet::kCloseCastAlertview, {std::nullopt, ConfirmType::dismiss, std::nullopt, std::nullopt}},
        {AlertSheet::kCloseAlertview, {std::nullopt, std::nullopt, ConfirmType::close, ConfirmType::close}},
        {AlertSheet::kDismissAllAlertview,
         {ConfirmType::dismiss, ConfirmType::dismiss, ConfirmType::dismiss, ConfirmType::dismiss}},
        {AlertSheet::kCloseAllAlertview, {ConfirmType::close, ConfirmType::close, ConfirmType::close, ConfirmType::close}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Window w;
        std::vector<QPointer<AlertSheet>> sheets;
        for (RequestType request : requests)
            sheets.emplace_back(present(w, request, AlertType::confirm));
        NotificationCenter::defaultCenter().post(row.name);
        for (const auto& sheet : sheets)
            EXPECT_TRUE(sheet && sheet->isVisible()); // ends after the poster's step, not inside post()
        test::pump();
        for (size_t i = 0; i < std::size(requests); ++i) {
            const auto it = std::find_if(w.content->outcomes.begin(), w.content->outcomes.end(),
                                         [&](const auto& o) { return o.first == requests[i]; });
            if (row.expected[i]) {
                ASSERT_NE(it, w.content->outcomes.end()) << i;
                EXPECT_EQ(it->second, *row.expected[i]) << i;
            } else {
                EXPECT_EQ(it, w.content->outcomes.end()) << i;
                ASSERT_TRUE(sheets[i]);
                EXPECT_EQ(sheets[i]->confirmType(), ConfirmType::dismiss); // not ended reads dismiss
            }
        }
        // A second notification finds the ended sheets gone and changes nothing.
        const size_t ended = w.content->outcomes.size();
        NotificationCenter::defaultCenter().post(AlertSheet::kCloseAllAlertview);
        test::pump();
        EXPECT_EQ(w.content->outcomes.size(), std::size(requests));
        EXPECT_GE(w.content->outcomes.size(), ended);
    }
}

TEST(AlertSheet, ReconnectCountdownRunsFor120SecondsThenGreysTheRetryButton)
{
    test::ManualClockScope clock;
    Window w;
    AlertSheet* sheet = present(w, RequestType::connectRetry, AlertType::confirm);
    const QString base = text("LostConnectionDescription");
    // The count reads as the time left to reconnect.
    const auto counting = [&](const char* left) { return base + " " + text("LostConnectionTimeLeft").arg(QLatin1String(left)); };
    EXPECT_EQ(sheet->descriptionText()->toPlainText(), counting("2:00"));
    // The number has room: the description is as tall as the counting text needs, and the buttons show.
    EXPECT_GE(sheet->descriptionText()->height(), measureTextHeight(counting("2:00"), AlertSheet::kDescriptionWidth));
    EXPECT_LE(sheet->confirmButton()->geometry().bottom(), sheet->height() - 1);
    clock.clock.advance(1s);
    test::pump();
    EXPECT_EQ(sheet->descriptionText()->toPlainText(), counting("1:59"));
    clock.clock.advance(119s);
    test::pump();
    EXPECT_EQ(sheet->descriptionText()->toPlainText(), counting("0:00"));
    EXPECT_TRUE(sheet->isReconnectTimerRunning());
    clock.clock.advance(1s);
    test::pump();
    EXPECT_EQ(sheet->descriptionText()->toPlainText(), base);
    EXPECT_FALSE(sheet->isReconnectTimerRunning());
    EXPECT_TRUE(buttonLook(sheet->confirmButton()).clipped);
    EXPECT_EQ(buttonLook(sheet->confirmButton()).titleColor, Palette::textDisabled());
    sheet->didConfirmClick(); // inert now
    test::pump();
    EXPECT_TRUE(w.content->outcomes.empty());
    sheet->didCancelClick();
    test::pump();
    ASSERT_EQ(w.content->outcomes.size(), 1u);
    EXPECT_EQ(w.content->outcomes[0].second, ConfirmType::cancel);

    AlertSheet* again = present(w, RequestType::connectRetry, AlertType::confirm);
    clock.clock.advance(5s);
    test::pump();
    again->didConfirmClick();
    test::pump();
    EXPECT_EQ(w.content->outcomes.back().second, ConfirmType::confirm);
    EXPECT_EQ(clock.clock.pendingTimers(), 0);
}

TEST(AlertSheet, CastRequestShowsTheCategoryPictureThenThePreviewFromItsAddress)
{
    QTemporaryDir dir;
    QImage preview(40, 20, QImage::Format_RGB32);
    preview.fill(Qt::red);
    ASSERT_TRUE(pngWrite(preview, dir.filePath("p.png"), WriteOption::Atomic));
    struct Row {
        std::optional<QString> category;
        const char* image;
    };
    const Row rows[] = {{QString("document"), "allow_document"}, {QString("hdmi"), "cast_request_forscreen"},
                        {std::nullopt, "cast_request_forscreen"}, {QString("video"), "cast_request_videos"}};
    Window w;
    for (const Row& row : rows) {
        HomeManger::shared().requestDevice.category = row.category;
        HomeManger::shared().requestDevice.previewURL.reset();
        AlertSheet* sheet = present(w, RequestType::cast, AlertType::confirm);
        EXPECT_EQ(sheet->previewImageName(), row.image);
        EXPECT_FALSE(sheet->previewPicture().isNull());
        EXPECT_EQ(sheet->previewImage()->height(), 143);
        sheet->didCancelClick();
    }
    QFile file(dir.filePath("p.png"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    test::LoopbackHttpServer board(file.readAll(), "image/png");
    ASSERT_TRUE(board.listen());
    // A board simulated on this computer serves the preview from loopback.
    HomeManger::shared().hostIP = QStringLiteral("127.0.0.1");
    HomeManger::shared().requestDevice.previewURL = board.url("/preview.png");
    AlertSheet* sheet = present(w, RequestType::cast, AlertType::confirm);
    ASSERT_TRUE(test::waitUntil([&] { return sheet->previewPicture().size() == QSize(40, 20); }));
    sheet->didCancelClick();
    EXPECT_EQ(board.requests(), 1);

    // A board elsewhere never makes this computer ask its own services, not even in the name of a
    // client that says it is on loopback.
    // The sheet decides before it is shown: no request is under way when it refuses.
    test::LogCapture log;
    HomeManger::shared().hostIP = QStringLiteral("10.201.0.2");
    HomeManger::shared().requestDevice.ip = QStringLiteral("127.0.0.1");
    AlertSheet* refused = present(w, RequestType::cast, AlertType::confirm);
    EXPECT_TRUE(log.contains("not fetched: 127.0.0.1 is not the board's address"));
    EXPECT_NE(refused->previewPicture().size(), QSize(40, 20));
    EXPECT_EQ(board.requests(), 1);
    refused->didCancelClick();
    HomeManger::shared().hostIP = QStringLiteral("127.0.0.1");

    // A local file the board names is never read: the category picture stays.
    HomeManger::shared().requestDevice.previewURL = QUrl::fromLocalFile(dir.filePath("p.png")).toString();
    AlertSheet* local = present(w, RequestType::cast, AlertType::confirm);
    EXPECT_TRUE(log.contains("not fetched: the address is not an http or https URL (scheme 'file')"));
    EXPECT_NE(local->previewPicture().size(), QSize(40, 20));
    local->didCancelClick();
    HomeManger::resetShared();
}

TEST(AlertSheet, APreviewThatNeverEndsIsCutAtThePictureLimitAndTheCategoryPictureStays)
{
    test::LogCapture log;
    test::SharedFileServer board;
    ASSERT_TRUE(board.start());
    board.serve("/endless.png", test::SharedFileServer::File::neverEnding());
    HomeManger::shared().hostIP = QStringLiteral("127.0.0.1");
    HomeManger::shared().requestDevice.category = QStringLiteral("document");
    HomeManger::shared().requestDevice.previewURL = board.url("/endless.png");
    Window w;
    AlertSheet* sheet = present(w, RequestType::cast, AlertType::confirm);
    const QImage category = sheet->previewPicture().toImage();
    const std::string cut = "passes " + std::to_string(kBoardThumbnailBytes) + " bytes: not read";
    ASSERT_TRUE(test::waitUntil([&] { return log.contains(cut); }, 60000)) << board.bytesSent() << " bytes sent";
    // The client reads at most twice the limit ahead; the rest is what the sockets held.
    EXPECT_LT(board.bytesSent(), 2 * kBoardThumbnailBytes + test::SharedFileServer::socketBufferBytes() + 1024 * 1024);
    EXPECT_EQ(sheet->previewImageName(), "allow_document");
    EXPECT_EQ(sheet->previewPicture().toImage(), category);
    sheet->didCancelClick();
    HomeManger::resetShared();
}

TEST(Presenters, CastRequestHighlightsTheNameAndSourceAndIsTallerThanAnAlert)
{
    Window w;
    AppSheetPresenter presenter(w, w);
    HomeManger::shared().requestDevice.name = "Room 5";
    HomeManger::shared().requestDevice.category = "document";
    presenter.showAskCastPermission();
    EXPECT_FALSE(presenter.isSheetAttached()); // queued, not at the call
    test::pump();
    auto* cast = qobject_cast<AlertSheet*>(ViewController::attachedSheet(&w.window));
    ASSERT_TRUE(cast);
    const QString source = text("HomeDocumentButtonTitle");
    const QString expected = "Room 5 " + text("AskCastPermissionName").arg(source);
    EXPECT_EQ(cast->descriptionText()->toPlainText(), expected);
    QTextCursor cursor(cast->descriptionText()->document());
    cursor.setPosition(1);
    EXPECT_EQ(cursor.charFormat().foreground().color(), Palette::accentCyan());
    cursor.setPosition(expected.indexOf(source) + 1);
    EXPECT_EQ(cursor.charFormat().foreground().color(), Palette::accentCyan());
    cursor.setPosition(7);
    EXPECT_EQ(cursor.charFormat().foreground().color(), Palette::textPrimary());
    const int castHeight = cast->height();

    // A host-control request while a sheet is attached is dropped.
    presenter.showAskPermission();
    test::pump();
    EXPECT_EQ(ViewController::attachedSheet(&w.window), cast);

    // A new-version alert closes the open sheet and shows itself.
    presenter.showNewVersionAlert(RequestType::hostNeedUpdate);
    test::pump();
    auto* update = qobject_cast<AlertSheet*>(ViewController::attachedSheet(&w.window));
    ASSERT_TRUE(update);
    EXPECT_NE(update, cast);
    EXPECT_EQ(w.content->outcomes.front(), std::make_pair(RequestType::cast, ConfirmType::dismiss));
    EXPECT_EQ(update->requestType(), RequestType::hostNeedUpdate);
    EXPECT_EQ(update->width(), 306);
    AlertSheet* plain = presenter.showAlert("", expected, AlertType::alert, RequestType::alert);
    EXPECT_EQ(castHeight, plain->height() + 157);
    update->didCancelClick();
    plain->didCancelClick();
    test::pump();

    presenter.showPasswordSheet();
    test::pump();
    EXPECT_TRUE(SocketManager::shared().isPasswordSheetShown());
    EXPECT_EQ(ViewController::attachedSheet(&w.window)->size(), QSize(306, 135));
    HomeManger::resetShared();
}

TEST(ViewController, SwitchWindowContentKeepsTheFrame)
{
    Window w;
    w.window.setGeometry(100, 120, 426, 656);
    const QRect frame = w.window.geometry();
    auto* next = new QWidget;
    next->setMinimumSize(10, 10);
    w.content->switchWindowContent(next);
    EXPECT_NE(w.window.centralWidget(), next); // on the next turn of the main queue
    test::pump();
    EXPECT_EQ(w.window.centralWidget(), next);
    EXPECT_EQ(w.window.geometry(), frame);
}

TEST(ViewController, OnlyTheCurrentContentHandsTheWindowOver)
{
    // Two switches queued in one turn (a double click): the first wins, the second page is not leaked.
    {
        Window w;
        QPointer<QWidget> first = new QWidget;
        QPointer<QWidget> second = new QWidget;
        w.content->switchWindowContent(first);
        w.content->switchWindowContent(second);
        test::pump();
        EXPECT_EQ(w.window.centralWidget(), first.data());
        EXPECT_TRUE(second.isNull());
    }
    // A page that was replaced by other means no longer decides what the window shows.
    {
        Window w;
        QPointer<ViewController> old = w.content;
        auto* current = new QWidget;
        w.window.setCentralWidget(current);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_TRUE(old.isNull());
        auto* stray = new ViewController;
        QPointer<QWidget> late = new QWidget;
        stray->switchWindowContent(late);
        test::pump();
        EXPECT_EQ(w.window.centralWidget(), current);
        EXPECT_TRUE(late.isNull());
        delete stray;
    }
}

TEST(ViewController, ASheetWiderThanItsWindowStaysOnTheScreen)
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    struct Case {
        const char* name;
        QPoint windowAt;
        QSize sheet;
    };
    const Case cases[] = {
        {"window at the left edge", area.topLeft(), QSize(696, 300)},
        {"window at the right edge", QPoint(area.right() + 1 - 426, area.top()), QSize(696, 300)},
        {"sheet as narrow as the window", area.topLeft() + QPoint(40, 0), QSize(300, 200)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Window w;
        w.window.move(c.windowAt);
        test::pump();
        auto* sheet = new QDialog;
        sheet->resize(c.sheet);
        w.content->presentAsSheet(sheet);
        test::pump();
        EXPECT_TRUE(area.contains(sheet->frameGeometry())) << sheet->x() << "," << sheet->y();
        // Still centred on the window where it fits.
        if (c.sheet.width() <= w.window.width()) {
            EXPECT_NEAR(sheet->geometry().center().x(), w.window.centralWidget()->mapToGlobal(QPoint(213, 0)).x(), 1);
        }
        sheet->reject();
        test::pump();
    }
}

TEST(Toast, AppearsNearTheBottomOfTheMainScreenAndClosesAfterThreeSeconds)
{
    test::ManualClockScope clock;
    std::thread([] { ToastViewController::showToast("Saved"); }).join();
    const auto toasts = [] {
        QList<ToastViewController*> found;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* toast = qobject_cast<ToastViewController*>(widget); toast && toast->isVisible())
                found << toast;
        return found;
    };
    EXPECT_TRUE(toasts().isEmpty());
    test::pump();
    ASSERT_EQ(toasts().size(), 1);
    ToastViewController* first = toasts().front();
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(first->height(), 34);
    EXPECT_EQ(first->geometry().bottom() + 1, screen.bottom() + 1 - 91);
    EXPECT_NEAR(first->geometry().center().x(), screen.center().x(), 1);
    EXPECT_EQ(first->toastText()->text(), "Saved");
    EXPECT_TRUE(first->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(first->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    // On a desktop that composes nothing, only the rounded outline shows: no black corners.
    {
        DesktopCompositing::shared().overrideForTesting(false);
        const auto restore = qScopeGuard([] { DesktopCompositing::shared().overrideForTesting(std::nullopt); });
        const OverlayWindowShape* shape = first->findChild<OverlayWindowShape*>();
        ASSERT_NE(shape, nullptr);
        ASSERT_TRUE(test::waitUntil([&] { return !shape->appliedMask().isEmpty(); }, 5000));
        const QRegion shown = shape->appliedMask();
        EXPECT_FALSE(shown.contains(QPoint(0, 0)));
        EXPECT_FALSE(shown.contains(QPoint(first->width() - 1, first->height() - 1)));
        EXPECT_TRUE(shown.contains(QPoint(first->width() / 2, 0)));
        EXPECT_TRUE(shown.contains(QPoint(0, first->height() / 2)));
    }

    clock.clock.advance(1s);
    ToastViewController::showToastWindow(""); // empty text still shows
    test::pump();
    ASSERT_EQ(toasts().size(), 2);
    clock.clock.advance(2s);
    test::pump();
    EXPECT_EQ(toasts().size(), 1); // the first, three seconds after it appeared
    clock.clock.advance(1s);
    test::pump();
    EXPECT_TRUE(toasts().isEmpty());
}

TEST(ImageHelpers, WritesPngAndJpegThatOtherToolsRead)
{
    QTemporaryDir dir;
    QImage photo(320, 200, QImage::Format_RGB32);
    for (int y = 0; y < photo.height(); ++y)
        for (int x = 0; x < photo.width(); ++x)
            photo.setPixel(x, y, qRgb((x * 7 + y * 3) % 256, (x * y) % 256, (x ^ y) % 256));
    const QString png = dir.filePath("shot.png");
    ASSERT_TRUE(pngWrite(photo, png, WriteOption::WithoutOverwriting));
    {
        test::LogCapture log;
        EXPECT_FALSE(pngWrite(QImage(10, 10, QImage::Format_RGB32), png, WriteOption::WithoutOverwriting));
        EXPECT_TRUE(log.contains("pngWrite error : "));
    }
    EXPECT_EQ(QImage(png).size(), QSize(320, 200)); // the first picture is untouched
    EXPECT_TRUE(pngWrite(photo, png, WriteOption::Atomic));
    EXPECT_FALSE(pngWrite(QImage(), dir.filePath("null.png"), WriteOption::Atomic));
    EXPECT_FALSE(QFile::exists(dir.filePath("null.png")));

    const auto best = jpegData(photo, 1.0);
    const auto small = jpegData(photo, 0.8);
    ASSERT_TRUE(best && small);
    EXPECT_LT(small->size(), best->size());
    QFile jpeg(dir.filePath("shot.jpg"));
    ASSERT_TRUE(jpeg.open(QIODevice::WriteOnly));
    jpeg.write(*small);
    jpeg.close();

    for (const auto& [file, type] : {std::pair{png, QString("PNG image data, 320 x 200")},
                                     std::pair{jpeg.fileName(), QString("JPEG image data")}}) {
        QProcess tool;
        tool.start("file", {"-b", file});
        ASSERT_TRUE(tool.waitForFinished());
        EXPECT_TRUE(QString(tool.readAll()).startsWith(type)) << file.toStdString();
        QProcess probe;
        probe.start("ffprobe", {"-v", "error", "-show_entries", "stream=width,height", "-of", "csv=p=0", file});
        ASSERT_TRUE(probe.waitForFinished());
        EXPECT_EQ(QString(probe.readAll()).trimmed(), "320,200");
    }
}

TEST(ImageHelpers, ResizedFitsThePictureIntoTheBoxCentred)
{
    QImage wide(200, 100, QImage::Format_RGB32);
    wide.fill(Qt::blue);
    const QImage boxed = resized(wide, {100, 100});
    EXPECT_EQ(boxed.size(), QSize(100, 100));
    EXPECT_EQ(qAlpha(boxed.pixel(50, 10)), 0);  // empty band above
    EXPECT_EQ(qAlpha(boxed.pixel(50, 90)), 0);  // and below
    EXPECT_EQ(boxed.pixel(50, 50), QColor(Qt::blue).rgba());
    EXPECT_EQ(qAlpha(boxed.pixel(50, 26)), 255);
    QImage small(50, 50, QImage::Format_RGB32);
    small.fill(Qt::red);
    const QImage up = resized(small, {100, 100});
    EXPECT_EQ(up.pixel(0, 0), QColor(Qt::red).rgba());
    EXPECT_EQ(up.pixel(99, 99), QColor(Qt::red).rgba());
    EXPECT_EQ(resized(QImage(), {10, 10}).size(), QSize(10, 10)); // no picture: an empty box
}

TEST(Renders, AlertAndToastOffscreen)
{
    QDir().mkpath(LC_BINARY_DIR "/renders");
    Window w;
    AppSheetPresenter presenter(w, w);
    HomeManger::shared().requestDevice.name = "Room 5";
    HomeManger::shared().requestDevice.category = "screen";
    presenter.showAskCastPermission();
    test::pump();
    auto* cast = qobject_cast<AlertSheet*>(ViewController::attachedSheet(&w.window));
    ASSERT_TRUE(cast);
    test::pump(50);
    EXPECT_TRUE(cast->grab().save(LC_BINARY_DIR "/renders/alert-cast.png"));
    cast->didCancelClick();
    AlertSheet* disconnect = presenter.showAlert(text("HomeCloseConnectButtonTitle"), text("DisconnectDescription"),
                                                 AlertType::confirm, RequestType::disconnect);
    test::pump(50);
    EXPECT_TRUE(disconnect->grab().save(LC_BINARY_DIR "/renders/alert-disconnect.png"));
    disconnect->didCancelClick();

    ToastViewController* toast = ToastViewController::showToastWindow(text("SaveScreenshotDescription"));
    test::pump(50);
    EXPECT_TRUE(toast->grab().save(LC_BINARY_DIR "/renders/toast.png"));
    toast->closeView();
    test::pump();
    HomeManger::resetShared();
}

// The application's sheets as users meet them: every text whole and apart, the buttons inside.
TEST(AlertSheet, LayoutOfTheApplicationSheets)
{
    Window w;
    AppSheetPresenter presenter(w, w);
    HomeManger::shared().requestDevice.name = "Room 5";
    HomeManger::shared().requestDevice.category = "video";
    presenter.showAskCastPermission();
    test::pump(50);
    auto* cast = qobject_cast<AlertSheet*>(ViewController::attachedSheet(&w.window));
    ASSERT_TRUE(cast);
    EXPECT_TRUE(test::goodLayout(cast, QStringLiteral("alert-cast-request")));
    cast->didCancelClick();
    test::pump();
    struct Row {
        const char* name;
        const char* title;
        const char* description;
        AlertType type;
        RequestType request;
    };
    const Row rows[] = {
        {"alert-disconnect", "HomeCloseConnectButtonTitle", "DisconnectDescription", AlertType::confirm, RequestType::disconnect},
        {"alert-connecting", "", "ConnectingDescription", AlertType::alert, RequestType::connecting},
        {"alert-lost-connection", "LostConnectionTitle", "LostConnectionDescription", AlertType::confirm, RequestType::connectRetry},
        {"alert-connect-failed", "", "ConnectFailedDescription", AlertType::alert, RequestType::connectFail},
    };
    for (const Row& row : rows) {
        AlertSheet* sheet = presenter.showAlert(*row.title ? text(row.title) : QString(), text(row.description), row.type,
                                                row.request);
        test::pump(20);
        EXPECT_TRUE(test::goodLayout(sheet, QString::fromLatin1(row.name)));
        sheet->didCancelClick();
        test::pump();
    }
    ToastViewController* toast = ToastViewController::showToastWindow(text("SaveScreenshotDescription"));
    test::pump(50);
    EXPECT_TRUE(test::goodLayout(toast, QStringLiteral("toast")));
    toast->closeView();
    test::pump();
    HomeManger::resetShared();
}

// Tab goes from the left button to the right one; Return presses the right one (the default), Escape the
// cancel button; a one-button notice takes Return as its answer.
TEST(AlertSheet, ReturnPressesTheDefaultButtonAndEscapeCancels)
{
    Window w;
    AlertSheet* question = present(w, RequestType::disconnect, AlertType::confirm);
    test::pump(20);
    EXPECT_TRUE(question->confirmButton()->isDefault());
    question->cancelButton()->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(test::tabThrough(question, 1), QList<QWidget*>{question->confirmButton()});
    EXPECT_TRUE(test::showsFocus(question->cancelButton()));
    QTest::keyClick(question, Qt::Key_Return);
    test::pump();
    ASSERT_EQ(w.content->outcomes.size(), 1u);
    EXPECT_EQ(w.content->outcomes.back().second, ConfirmType::confirm);

    AlertSheet* again = present(w, RequestType::disconnect, AlertType::confirm);
    test::pump(20);
    QTest::keyClick(again, Qt::Key_Escape);
    test::pump();
    ASSERT_EQ(w.content->outcomes.size(), 2u);
    EXPECT_EQ(w.content->outcomes.back().second, ConfirmType::cancel);

    AlertSheet* notice = present(w, RequestType::alert, AlertType::alert);
    test::pump(20);
    EXPECT_TRUE(notice->cancelButton()->isDefault());
    QTest::keyClick(notice, Qt::Key_Return);
    test::pump();
    ASSERT_EQ(w.content->outcomes.size(), 3u);
    EXPECT_EQ(w.content->outcomes.back().second, ConfirmType::cancel);
}
