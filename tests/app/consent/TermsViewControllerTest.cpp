#include "app/consent/TermsViewController.h"
#include "PlaceholderPage.h"
#include "platform/foundation/NotificationCenter.h"
#include "app/core/HomeManger.h"
#include "platform/foundation/UserDefaults.h"
#include "FreshProfile.h"
#include "KeyboardCheck.h"
#include "LayoutCheck.h"
#include "TestUtil.h"

#include <QCheckBox>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextBrowser>

#include <gtest/gtest.h>

using namespace lc;

namespace {

constexpr const char* kCurrent = "v.20250902";

class TermsViewControllerTest : public testing::Test {
protected:
    void SetUp() override
    {
        TermsViewController::environment() = {[this] { ++quits; }, [this] { ++updateChecks; },
                                              []() -> QWidget* { return new test::PlaceholderPage; }};
        window = std::make_unique<QMainWindow>();
    }
    void TearDown() override
    {
        window.reset();
        TermsViewController::environment() = {};
    }

    TermsViewController* showInMainWindow(TermsType type)
    {
        auto* page = new TermsViewController(type);
        window->setCentralWidget(page);
        window->show();
        test::pump(20);
        return page;
    }
    QWidget* content() const { return window->centralWidget(); }
    TermsViewController* contentPage() const { return qobject_cast<TermsViewController*>(content()); }

    static void readToTheEnd(TermsViewController* page)
    {
        QScrollBar* bar = page->termsTextView()->verticalScrollBar();
        bar->setValue(bar->maximum());
    }
    static void tick(TermsViewController* page)
    {
        readToTheEnd(page);
        page->agreeCheckbox()->click();
        ASSERT_TRUE(page->agreeCheckbox()->isChecked());
    }

    test::FreshProfile profile;
    std::unique_ptr<QMainWindow> window;
    int quits = 0;
    int updateChecks = 0;
};

} // namespace

TEST_F(TermsViewControllerTest, DocumentsAreBuiltIn)
{
    for (TermsType type : {TermsType::firstCheckEULA, TermsType::firstCheckTermsOfService,
                           TermsType::firstCheckPrivacyPolicy}) {
        const auto html = terms::htmlContent(type);
        ASSERT_TRUE(html.has_value()) << terms::documentName(type).toStdString();
        EXPECT_TRUE(html->contains(kCurrent));
        EXPECT_TRUE(html->contains("<h2>" + terms::title(type) + "</h2>"));
    }
    EXPECT_FALSE(terms::fromRawValue(7).has_value());
    EXPECT_EQ(terms::fromRawValue(6), TermsType::logUploadCheckPrivacyPolicy);
}

TEST_F(TermsViewControllerTest, CheckboxEnablesOnlyAtTheEndOfTheDocument)
{
    TermsViewController* page = showInMainWindow(TermsType::firstCheckEULA);
    EXPECT_EQ(content()->size(), TermsViewController::kSize);
    QScrollBar* bar = page->termsTextView()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 50) << "the EULA must need scrolling at this size";
    EXPECT_FALSE(page->agreeCheckbox()->isEnabled());
    EXPECT_EQ(TermsViewController::lookOf(page->agreeButton()), TermsViewController::ButtonLook::dimmed);

    bar->setValue(bar->maximum() / 2);
    EXPECT_FALSE(page->agreeCheckbox()->isEnabled());
    bar->setValue(bar->maximum() - TermsViewController::kBottomTolerance - 1);
    EXPECT_FALSE(page->agreeCheckbox()->isEnabled());
    // Within the tolerance of the end counts as the end, and scrolling back up keeps it enabled.
    bar->setValue(bar->maximum() - TermsViewController::kBottomTolerance);
    EXPECT_TRUE(page->agreeCheckbox()->isEnabled());
    bar->setValue(0);
    EXPECT_TRUE(page->agreeCheckbox()->isEnabled());

    page->agreeCheckbox()->click();
    EXPECT_EQ(TermsViewController::lookOf(page->agreeButton()), TermsViewController::ButtonLook::active);
    EXPECT_EQ(TermsViewController::lookOf(page->disagreeButton()), TermsViewController::ButtonLook::active);
    page->agreeCheckbox()->click();
    EXPECT_EQ(TermsViewController::lookOf(page->agreeButton()), TermsViewController::ButtonLook::dimmed);
}

TEST_F(TermsViewControllerTest, ShortDocumentThatFitsEnablesTheCheckbox)
{
    auto* page = new TermsViewController(TermsType::firstCheckTermsOfService);
    page->termsTextView()->setHtml("<p>Short.</p>");
    window->setCentralWidget(page);
    EXPECT_FALSE(page->agreeCheckbox()->isEnabled());
    window->show();
    EXPECT_TRUE(test::waitUntil([&] { return page->agreeCheckbox()->isEnabled(); }));
    EXPECT_FALSE(page->agreeCheckbox()->isChecked());
}

TEST_F(TermsViewControllerTest, FirstStartWalksThroughTheDocumentsToDiscovery)
{
    ASSERT_EQ(terms::firstPendingDocument(), TermsType::firstCheckEULA);
    TermsViewController* eula = showInMainWindow(TermsType::firstCheckEULA);

    // Unticked: the buttons do nothing.
    eula->agreeButton()->click();
    test::pump(20);
    EXPECT_EQ(content(), eula);
    EXPECT_FALSE(UserDefaults::standard().contains("isFirstCheckEulaVersion"));

    tick(eula);
    eula->agreeButton()->click();
    EXPECT_EQ(UserDefaults::standard().stringValue("isFirstCheckEulaVersion"), kCurrent);
    EXPECT_EQ(updateChecks, 1);
    ASSERT_TRUE(test::waitUntil([&] { return contentPage() && contentPage() != eula; }));
    TermsViewController* terms = contentPage();
    EXPECT_EQ(terms->termsType(), TermsType::firstCheckTermsOfService);
    EXPECT_TRUE(terms->confirmButton()->isVisible());
    EXPECT_FALSE(terms->agreeButton()->isVisible());

    tick(terms);
    terms->confirmButton()->click();
    EXPECT_EQ(UserDefaults::standard().stringValue("isFirstCheckTermsOfServiceVersion"), kCurrent);
    ASSERT_TRUE(test::waitUntil([&] { return contentPage() && contentPage() != terms; }));
    TermsViewController* privacy = contentPage();
    EXPECT_EQ(privacy->termsType(), TermsType::firstCheckPrivacyPolicy);

    tick(privacy);
    privacy->disagreeButton()->click();
    EXPECT_EQ(UserDefaults::standard().stringValue("isFirstCheckPrivacyPolicyVersion"), kCurrent);
    EXPECT_EQ(UserDefaults::standard().boolValue("isPrivacyPolicyAgreed"), false);
    ASSERT_TRUE(test::waitUntil([&] { return qobject_cast<test::PlaceholderPage*>(content()) != nullptr; }));
    EXPECT_EQ(content()->size(), test::PlaceholderPage::kSize);
    EXPECT_FALSE(terms::firstPendingDocument().has_value());
    EXPECT_EQ(quits, 0);
}

TEST_F(TermsViewControllerTest, AgreeingToTheEulaSkipsDocumentsAlreadyCurrent)
{
    UserDefaults::standard().set("isFirstCheckTermsOfServiceVersion", kCurrent);
    UserDefaults::standard().set("isFirstCheckPrivacyPolicyVersion", kCurrent);
    TermsViewController* eula = showInMainWindow(TermsType::firstCheckEULA);
    tick(eula);
    eula->agreeButton()->click();
    EXPECT_TRUE(test::waitUntil([&] { return qobject_cast<test::PlaceholderPage*>(content()) != nullptr; }));
}

TEST_F(TermsViewControllerTest, DecliningTheEulaQuitsAndStoresNothing)
{
    TermsViewController* eula = showInMainWindow(TermsType::firstCheckEULA);
    eula->disagreeButton()->click();
    EXPECT_EQ(quits, 0);
    tick(eula);
    eula->disagreeButton()->click();
    EXPECT_EQ(quits, 1);
    test::pump(20);
    EXPECT_EQ(content(), eula);
    for (const char* key : {"isFirstCheckEulaVersion", "isFirstCheckTermsOfServiceVersion",
                            "isFirstCheckPrivacyPolicyVersion", "isPrivacyPolicyAgreed"})
        EXPECT_FALSE(UserDefaults::standard().contains(key)) << key;
}

TEST_F(TermsViewControllerTest, PrivacyWindowFromTheMenuShowsAndChangesTheStoredAnswer)
{
    struct Case {
        std::optional<bool> stored;
        TermsViewController::ButtonLook agree;
        TermsViewController::ButtonLook disagree;
    };
    using Look = TermsViewController::ButtonLook;
    const std::vector<Case> cases = {
        {std::nullopt, Look::active, Look::currentAnswer},
        {false, Look::active, Look::currentAnswer},
        {true, Look::currentAnswer, Look::active},
    };
    for (const Case& c : cases) {
        test::FreshProfile::clear();
        if (c.stored)
            UserDefaults::standard().set("isPrivacyPolicyAgreed", *c.stored);
        auto* page = new TermsViewController(TermsType::checkPrivacyPolicy);
        page->setAttribute(Qt::WA_DeleteOnClose);
        QPointer<TermsViewController> alive(page);
        page->show();
        EXPECT_FALSE(page->agreeCheckbox()->isVisible());
        EXPECT_EQ(TermsViewController::lookOf(page->agreeButton()), c.agree);
        EXPECT_EQ(TermsViewController::lookOf(page->disagreeButton()), c.disagree);
        page->agreeButton()->click();
        EXPECT_EQ(UserDefaults::standard().boolValue("isPrivacyPolicyAgreed"), true);
        EXPECT_TRUE(test::waitUntil([&] { return alive.isNull(); }));
        EXPECT_FALSE(UserDefaults::standard().contains("isFirstCheckPrivacyPolicyVersion"));
    }
}

TEST_F(TermsViewControllerTest, LogUploadConsentActsAtOnce)
{
    struct Case {
        bool agree;
        int uploads;
    };
    for (const Case& c : std::vector<Case>{{true, 1}, {false, 0}}) {
        test::FreshProfile::clear();
        int uploads = 0;
        Observations observations;
        observations.add(terms::kUploadLogFileNotification, [&](const Notification&) { ++uploads; },
                         Delivery::PostingThread);
        auto* page = new TermsViewController(TermsType::logUploadCheckPrivacyPolicy);
        page->setAttribute(Qt::WA_DeleteOnClose);
        QPointer<TermsViewController> alive(page);
        page->show();
        EXPECT_TRUE(page->checkBoxDescriptionText()->isVisible());
        EXPECT_FALSE(page->agreeCheckbox()->isVisible());
        (c.agree ? page->agreeButton() : page->disagreeButton())->click();
        EXPECT_EQ(UserDefaults::standard().boolValue("isPrivacyPolicyAgreed"), c.agree);
        EXPECT_EQ(uploads, c.uploads);
        EXPECT_TRUE(test::waitUntil([&] { return alive.isNull(); }));
    }
}

// Tab goes through the page as it reads, the checkbox's words tick it, and the pages fit a small screen.
TEST_F(TermsViewControllerTest, LayoutOfTheConsentPagesAndTheirKeyboardOrder)
{
    TermsViewController* page = showInMainWindow(TermsType::firstCheckPrivacyPolicy);
    EXPECT_TRUE(test::goodLayout(window.get(), QStringLiteral("consent-privacy-policy")));
    readToTheEnd(page);
    ASSERT_TRUE(test::waitUntil([&] { return page->agreeCheckbox()->isEnabled(); }));
    QTest::mouseClick(page->checkBoxDescriptionText(), Qt::LeftButton);
    EXPECT_TRUE(page->agreeCheckbox()->isChecked());
    QTest::mouseClick(page->checkBoxDescriptionText(), Qt::LeftButton);
    EXPECT_FALSE(page->agreeCheckbox()->isChecked());

    page->termsTextView()->setFocus(Qt::TabFocusReason);
    const QList<QWidget*> visited = test::tabThrough(window.get(), 3);
    EXPECT_EQ(visited, (QList<QWidget*>{page->agreeCheckbox(), page->disagreeButton(), page->agreeButton()}));
    EXPECT_TRUE(test::inReadingOrder(QList<QWidget*>{page->termsTextView()} + visited));
    EXPECT_TRUE(test::showsFocus(page->agreeButton()));
    EXPECT_TRUE(test::showsFocus(page->agreeCheckbox()));
    // Space ticks the focused box.
    page->agreeCheckbox()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(page->agreeCheckbox(), Qt::Key_Space);
    EXPECT_TRUE(page->agreeCheckbox()->isChecked());
}

// A document opened on its own closes with Escape; Return presses its confirm button.
TEST_F(TermsViewControllerTest, KeyboardClosesADocumentWindow)
{
    for (const int key : {Qt::Key_Escape, Qt::Key_Return}) {
        auto* page = new TermsViewController(TermsType::checkEULA);
        page->setAttribute(Qt::WA_DeleteOnClose);
        QPointer<TermsViewController> alive(page);
        page->show();
        test::pump(20);
        if (key == Qt::Key_Escape) {
            EXPECT_TRUE(test::goodLayout(page, QStringLiteral("document-eula")));
        }
        QTest::keyClick(page, static_cast<Qt::Key>(key));
        EXPECT_TRUE(test::waitUntil([&] { return alive.isNull(); })) << key;
    }
}
