#include "app/consent/TermsViewController.h"

#include "app/consent/ConsentLook.h"
#include "app/ui/ButtonStyles.h"
#include "app/ui/PageScroller.h"
#include "app/ui/WindowContent.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/NotificationCenter.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace lc {
namespace {

constexpr int kButtonWidth = 120;
constexpr int kButtonHeight = 32;
constexpr int kButtonRadius = 16;
const char* const kLookProperty = "lcTermsLook";

bool hasCheckboxRow(TermsType type)
{
    return type == TermsType::firstCheckEULA || type == TermsType::firstCheckPrivacyPolicy
           || type == TermsType::firstCheckTermsOfService || type == TermsType::logUploadCheckPrivacyPolicy;
}

QPushButton* makeButton(const char* titleKey, QWidget* parent)
{
    auto* button = new QPushButton(consent::localized(titleKey), parent);
    button->setFixedSize(kButtonWidth, kButtonHeight);
    button->setAutoDefault(false);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

TermsViewController::Environment& TermsViewController::environment()
{
    static Environment environment;
    return environment;
}

TermsViewController::TermsViewController(TermsType type, QWidget* parent) : QWidget(parent), termsType_(type)
{
    setObjectName(QStringLiteral("TermsViewController"));
    setupUI();
}

TermsViewController::~TermsViewController() = default;

void TermsViewController::setLook(QPushButton* button, ButtonLook look)
{
    QColor tint = Qt::white;
    if (look == ButtonLook::dimmed)
        tint.setAlphaF(0.35);
    else if (look == ButtonLook::currentAnswer)
        tint = consent::kHighlight;
    applyOutlineStyle(button, consent::kButtonBackground, tint, kButtonRadius);
    button->setProperty(kLookProperty, static_cast<int>(look));
}

TermsViewController::ButtonLook TermsViewController::lookOf(const QPushButton* button)
{
    return static_cast<ButtonLook>(button->property(kLookProperty).toInt());
}

void TermsViewController::setupUI()
{
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, consent::kPageBackground);
    setPalette(colours);

    termsTextView_ = new QTextBrowser(this);
    termsTextView_->setObjectName(QStringLiteral("termsTextView"));
    termsTextView_->setFrameShape(QFrame::NoFrame);
    termsTextView_->setReadOnly(true);
    termsTextView_->setOpenLinks(false);
    termsTextView_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    termsTextView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tab moves on to the checkbox and the buttons instead of walking the document's links.
    termsTextView_->setTabChangesFocus(true);
    termsTextView_->setStyleSheet(QStringLiteral("QTextBrowser { background-color: %1; color: white; font-size: 12pt; }")
                                      .arg(consent::kDocumentBackground.name()) +
                                  darkScrollBarStyle());
    if (auto html = terms::htmlContent(termsType_))
        termsTextView_->setHtml(*html);

    agreeCheckbox_ = new QCheckBox(this);
    agreeCheckbox_->setFixedSize(24, 24);
    // The kit's box on the dark page, dimmed until the document has been read; a ring with the focus.
    agreeCheckbox_->setStyleSheet(QStringLiteral(
        "QCheckBox { background: transparent; border: 1px solid transparent; border-radius: 4px; padding-left: 2px; }"
        "QCheckBox:focus { border-color: #25FFFF; }"
        "QCheckBox::indicator { width: 18px; height: 18px; }"
        "QCheckBox::indicator:unchecked { image: url(:/images/checkBox_default.svg); }"
        "QCheckBox::indicator:checked { image: url(:/images/checkBox_checked.svg); }"
        "QCheckBox::indicator:unchecked:disabled { image: url(:/images/checkBox_default_disable.svg); }"
        "QCheckBox::indicator:checked:disabled { image: url(:/images/checkBox_checked_disable.svg); }"));
    agreeCheckbox_->setEnabled(false);
    checkBoxDescriptionText_ = new QLabel(terms::checkboxTitle(termsType_).value_or(QString()), this);
    checkBoxDescriptionText_->setStyleSheet(QStringLiteral("color: rgba(255,255,255,0.85); background: transparent;"));
    // A long title takes a second line rather than being cut at the window's edge.
    checkBoxDescriptionText_->setWordWrap(true);
    checkBoxDescriptionText_->setMinimumHeight(24);
    confirmButton_ = makeButton("ConfirmButtonTitle", this);
    agreeButton_ = makeButton("AgreeButtonTitle", this);
    disagreeButton_ = makeButton("DisagreeButtonTitle", this);
    for (QPushButton* button : {confirmButton_, agreeButton_, disagreeButton_})
        setLook(button, ButtonLook::dimmed);

    connect(agreeCheckbox_, &QCheckBox::clicked, this, [this] { checkboxToggled(); });
    connect(confirmButton_, &QPushButton::clicked, this, [this] { didConfirmClick(); });
    connect(agreeButton_, &QPushButton::clicked, this, [this] { didAgreeClick(); });
    connect(disagreeButton_, &QPushButton::clicked, this, [this] { didDisagreeClick(); });
    // Reaching the end by any means counts; so does a document that needs no scrolling at all.
    connect(termsTextView_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { checkScrolledToBottom(); });
    connect(termsTextView_->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { checkScrolledToBottom(); });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(40, 47, 40, 24);
    layout->setSpacing(0);
    layout->addWidget(termsTextView_, 1);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    buttons->addStretch(1);
    int buttonGap = 80;
    if (hasCheckboxRow(termsType_)) {
        buttonGap = 44;
        layout->addSpacing(20);
        auto* row = new QHBoxLayout;
        row->setSpacing(4);
        if (termsType_ == TermsType::logUploadCheckPrivacyPolicy) {
            agreeCheckbox_->setChecked(true);
            agreeCheckbox_->hide();
            checkBoxDescriptionText_->setAlignment(Qt::AlignCenter);
            setLook(agreeButton_, ButtonLook::active);
            setLook(disagreeButton_, ButtonLook::active);
        } else {
            row->addWidget(agreeCheckbox_);
        }
        row->addWidget(checkBoxDescriptionText_, 1);
        layout->addLayout(row);
    } else {
        agreeCheckbox_->setChecked(true);
        agreeCheckbox_->hide();
        checkBoxDescriptionText_->hide();
    }
    layout->addSpacing(buttonGap);

    const bool confirmOnly = termsType_ == TermsType::firstCheckTermsOfService || termsType_ == TermsType::checkEULA
                             || termsType_ == TermsType::checkTermsOfService;
    if (confirmOnly) {
        if (termsType_ != TermsType::firstCheckTermsOfService)
            setLook(confirmButton_, ButtonLook::active);
        buttons->addWidget(confirmButton_);
        agreeButton_->hide();
        disagreeButton_->hide();
    } else {
        if (termsType_ == TermsType::checkPrivacyPolicy) {
            const bool agreed = terms::isPrivacyPolicyAgreed();
            setLook(agreeButton_, agreed ? ButtonLook::currentAnswer : ButtonLook::active);
            setLook(disagreeButton_, agreed ? ButtonLook::active : ButtonLook::currentAnswer);
        }
        buttons->addWidget(disagreeButton_);
        buttons->addWidget(agreeButton_);
        confirmButton_->hide();
    }
    buttons->addStretch(1);
    layout->addLayout(buttons);

    // Tab follows the page as it reads: the document, the checkbox, then the buttons left to right.
    setTabOrder(termsTextView_, agreeCheckbox_);
    setTabOrder(agreeCheckbox_, disagreeButton_);
    setTabOrder(disagreeButton_, agreeButton_);
    setTabOrder(agreeButton_, confirmButton_);
    // The checkbox's words tick it as the box does.
    checkBoxDescriptionText_->installEventFilter(this);
    checkBoxDescriptionText_->setCursor(Qt::PointingHandCursor);
}

bool TermsViewController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == checkBoxDescriptionText_ && event->type() == QEvent::MouseButtonRelease &&
        agreeCheckbox_->isVisible() && agreeCheckbox_->isEnabled()) {
        agreeCheckbox_->click();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TermsViewController::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // The focused button, else the page's one confirm button; agree and disagree are never assumed.
        if (auto* focused = qobject_cast<QPushButton*>(QApplication::focusWidget()); focused && isAncestorOf(focused))
            focused->click();
        else if (confirmButton_->isVisible())
            confirmButton_->click();
        return;
    case Qt::Key_Escape:
        // A document opened on its own closes; the consent pages of the main window stay until answered.
        if (window() != mainWindow())
            window()->close();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void TermsViewController::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    window()->setWindowTitle(terms::title(termsType_));
    setWindowContentSize(this, kSize);
    checkScrolledToBottom();
}

void TermsViewController::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
    if (!isWindow())
        return;
    // A document window of its own hands the focus back to the main window.
    MainQueue::async([] {
        if (QMainWindow* window = mainWindow()) {
            window->raise();
            window->activateWindow();
        }
    });
}

void TermsViewController::checkScrolledToBottom()
{
    if (!isVisible())
        return;
    const QScrollBar* bar = termsTextView_->verticalScrollBar();
    const bool atEnd = bar->maximum() <= bar->minimum() || bar->value() >= bar->maximum() - kBottomTolerance;
    if (atEnd && !agreeCheckbox_->isEnabled()) {
        agreeCheckbox_->setEnabled(true);
        LC_LOG_INFO("[Terms] User scrolled to bottom, checkbox enabled");
    }
}

void TermsViewController::checkboxToggled()
{
    const ButtonLook look = agreeCheckbox_->isChecked() ? ButtonLook::active : ButtonLook::dimmed;
    switch (termsType_) {
    case TermsType::firstCheckEULA:
    case TermsType::firstCheckPrivacyPolicy:
        setLook(agreeButton_, look);
        setLook(disagreeButton_, look);
        break;
    case TermsType::firstCheckTermsOfService:
        setLook(confirmButton_, look);
        break;
    default:
        break;
    }
}

void TermsViewController::didConfirmClick()
{
    LC_LOG_INFO("[TermsViewController] didConfirmClick agreeCheckbox.state = {}", agreeCheckbox_->isChecked() ? 1 : 0);
    if (!agreeCheckbox_->isChecked())
        return;
    switch (termsType_) {
    case TermsType::firstCheckTermsOfService:
        terms::storeTermsOfServiceAccepted();
        if (terms::isPrivacyPolicyPending())
            showNextPage(new TermsViewController(TermsType::firstCheckPrivacyPolicy));
        else
            showNextPage(nullptr);
        break;
    case TermsType::checkEULA:
    case TermsType::checkTermsOfService:
        closeWindow();
        break;
    default:
        break;
    }
}

void TermsViewController::didAgreeClick()
{
    LC_LOG_INFO("[TermsViewController] didAgreeClick agreeCheckbox.state = {}", agreeCheckbox_->isChecked() ? 1 : 0);
    if (!agreeCheckbox_->isChecked())
        return;
    switch (termsType_) {
    case TermsType::firstCheckEULA:
        terms::storeEulaAccepted();
        if (environment().startUpdateCheck)
            environment().startUpdateCheck();
        if (terms::isTermsOfServicePending())
            showNextPage(new TermsViewController(TermsType::firstCheckTermsOfService));
        else if (terms::isPrivacyPolicyPending())
            showNextPage(new TermsViewController(TermsType::firstCheckPrivacyPolicy));
        else
            showNextPage(nullptr);
        break;
    case TermsType::firstCheckPrivacyPolicy:
        terms::storePrivacyPolicyAnswered();
        terms::storePrivacyPolicyAgreed(true);
        showNextPage(nullptr);
        break;
    case TermsType::checkPrivacyPolicy:
        terms::storePrivacyPolicyAgreed(true);
        closeWindow();
        break;
    case TermsType::logUploadCheckPrivacyPolicy:
        terms::storePrivacyPolicyAgreed(true);
        NotificationCenter::defaultCenter().post(terms::kUploadLogFileNotification);
        closeWindow();
        break;
    default:
        break;
    }
}

void TermsViewController::didDisagreeClick()
{
    LC_LOG_INFO("[TermsViewController] didDisagreeClick agreeCheckbox.state = {}", agreeCheckbox_->isChecked() ? 1 : 0);
    if (!agreeCheckbox_->isChecked())
        return;
    switch (termsType_) {
    case TermsType::firstCheckEULA:
        LC_LOG_INFO("[Terms] EULA declined, quitting");
        if (environment().quitApplication)
            environment().quitApplication();
        break;
    case TermsType::firstCheckPrivacyPolicy:
        terms::storePrivacyPolicyAnswered();
        terms::storePrivacyPolicyAgreed(false);
        showNextPage(nullptr);
        break;
    case TermsType::checkPrivacyPolicy:
    case TermsType::logUploadCheckPrivacyPolicy:
        terms::storePrivacyPolicyAgreed(false);
        closeWindow();
        break;
    default:
        break;
    }
}

void TermsViewController::showNextPage(QWidget* next)
{
    // No page given: the documents are done and the discovery page follows.
    if (!next && environment().makeDiscoveryPage)
        next = environment().makeDiscoveryPage();
    if (next)
        switchWindowContent(this, next);
}

void TermsViewController::closeWindow()
{
    MainQueue::async([self = QPointer<TermsViewController>(this)] {
        if (self)
            self->window()->close();
    });
}

void TermsViewController::showPrivacyPolicyForLogUpload()
{
    constexpr QPoint kOrigin{200, 200};
    static QPointer<QWidget> shown;
    QWidget* window = shown;
    if (!window || !(window->isVisible() || window->isMinimized())) {
        window = new TermsViewController(TermsType::logUploadCheckPrivacyPolicy);
        window->setAttribute(Qt::WA_DeleteOnClose);
        shown = window;
    }
    // Its frame on the screen, title bar included, also on a small screen.
    fitOnScreen(window, QRect(kOrigin, kSize), window->screen());
    window->showNormal();
    window->raise();
    window->activateWindow();
}

} // namespace lc
