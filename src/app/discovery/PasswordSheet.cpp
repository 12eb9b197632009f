#include "app/discovery/PasswordSheet.h"

#include "app/channel/SocketManager.h"
#include "app/ui/AppSheetPresenter.h"
#include "app/ui/ButtonStyles.h"
#include "app/core/ImageAsset.h"
#include "app/core/Localization.h"
#include "app/ui/PaddingButton.h"
#include "app/ui/Palette.h"
#include "app/core/StringHelpers.h"
#include "app/ui/ViewController.h"
#include "app/ui/WindowContent.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QTextDocument>
#include <QTextEdit>

#include <algorithm>
#include <cmath>
#include <memory>

namespace lc {

namespace {

constexpr int kImageTop = 22;
constexpr int kImageLeading = 30;
constexpr int kImageSize = 24;
constexpr int kDescriptionTop = 28;
constexpr int kDescriptionGap = 5;
constexpr int kSideMargin = 30;
constexpr int kDescriptionHeight = 24;
constexpr int kFieldWidth = 20;
constexpr int kFieldHeight = 24;
constexpr int kFieldGap = 10;
constexpr int kResultGap = 7;
constexpr int kResultTrailing = 80;
constexpr int kResultHeight = 20;
constexpr int kButtonMargin = 15;
constexpr int kButtonWidth = 52;
constexpr int kButtonHeight = 24;
constexpr double kButtonCornerRadius = 12;

// No caret is drawn in the digit fields: the border of the waiting field is the only cue.
class CaretlessStyle : public QProxyStyle {
public:
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override
    {
        if (metric == PM_TextCursorWidth)
            return 0;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

QTextEdit* makeTextView(QWidget* parent, const QColor& textColor)
{
    auto* text = new QTextEdit(parent);
    text->setReadOnly(true);
    text->setFrameStyle(0);
    text->setFocusPolicy(Qt::NoFocus);
    text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    text->setTextInteractionFlags(Qt::NoTextInteraction);
    text->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    text->document()->setDocumentMargin(0);
    text->setStyleSheet(QStringLiteral("QTextEdit { background: %1; color: %2; }")
                            .arg(Palette::panelBackground().name(), textColor.name(QColor::HexArgb)));
    return text;
}

} // namespace

PasswordSheet::PasswordSheet(PasswordSender sender, QWidget* parent) : QDialog(parent), sender_(std::move(sender))
{
    if (!sender_)
        sender_ = [](const QString& password) { SocketManager::shared().sendConnectPassword(password); };
    setUpViews();
    QPointer<PasswordSheet> self(this);
    const auto onMain = [self](void (PasswordSheet::*handler)()) {
        return [self, handler](const Notification&) {
            MainQueue::async([self, handler] {
                if (self)
                    (self.data()->*handler)();
            });
        };
    };
    observations_.add(QString::fromLatin1(kPasswordSuccessed), onMain(&PasswordSheet::passwordSuccessed),
                      Delivery::PostingThread);
    observations_.add(QString::fromLatin1(kPasswordFailed), onMain(&PasswordSheet::passwordFailed),
                      Delivery::PostingThread);
    observations_.add(QString::fromLatin1(kDismissAllAlertview), onMain(&PasswordSheet::closeSheet),
                      Delivery::PostingThread);
}

PasswordSheet::~PasswordSheet()
{
    reportClosed();
}

void PasswordSheet::reportClosed()
{
    if (!reportedShown_)
        return;
    reportedShown_ = false;
    SocketManager::shared().advance(ConnectionEvent::passwordSheetClosed);
}

void PasswordSheet::showOnMainWindow()
{
    LC_ASSERT_MAIN_THREAD();
    QMainWindow* window = mainWindow();
    auto* content = window ? qobject_cast<ViewController*>(window->centralWidget()) : nullptr;
    if (!content) {
        LC_LOG_WARN("[PasswordSheet] no window content to ask for the password on");
        return;
    }
    LC_LOG_INFO("[PasswordSheet] the board asks for its password");
    auto* sheet = new PasswordSheet;
    sheet->setFixedSize(kWidth, kHeight);
    content->presentAsSheet(sheet);
}

void PasswordSheet::setUpViews()
{
    resize(kWidth, kHeight);
    setAttribute(Qt::WA_StyledBackground, false);

    pairingCodeImage_ = new QLabel(this);
    pairingCodeImage_->setPixmap(ImageAsset::pixmap(QString::fromLatin1(kImageName), QSize(kImageSize, kImageSize)));
    pairingCodeImage_->setGeometry(kImageLeading, kImageTop, kImageSize, kImageSize);

    descriptionText_ = makeTextView(this, Qt::white);
    descriptionText_->setPlainText(Localization::localized(QString::fromLatin1(kTitleKey)));
    const int descriptionLeft = kImageLeading + kImageSize + kDescriptionGap;
    descriptionText_->setGeometry(descriptionLeft, kDescriptionTop, kWidth - kSideMargin - descriptionLeft,
                                  kDescriptionHeight);

    const int fieldTop = kDescriptionTop + kDescriptionHeight;
    for (int index = 0; index < kDigitCount; ++index) {
        auto* field = new QLineEdit(this);
        field->setAlignment(Qt::AlignCenter);
        field->setReadOnly(true);
        field->setFrame(false);
        field->setContextMenuPolicy(Qt::NoContextMenu);
        QFont font = field->font();
        font.setPointSizeF(13);
        field->setFont(font);
        field->setProperty("tag", index);
        field->setGeometry(descriptionLeft + index * (kFieldWidth + kFieldGap), fieldTop, kFieldWidth, kFieldHeight);
        field->installEventFilter(this);
        connect(field, &QLineEdit::textEdited, this, [this, field] { controlTextDidChange(field); });
        fields_[static_cast<std::size_t>(index)] = field;
    }
    // Made after the fields, so that it is destroyed after them.
    auto* caretless = new CaretlessStyle;
    caretless->setParent(this);
    for (QLineEdit* field : fields_)
        field->setStyle(caretless);
    setBorders(Qt::white);

    passwordResultText_ = makeTextView(this, Palette::errorRed());
    passwordResultText_->setGeometry(descriptionLeft, fieldTop + kFieldHeight + kResultGap,
                                     kWidth - kResultTrailing - descriptionLeft, kResultHeight);

    cancelButton_ = new PaddingButton(Localization::localized(QString::fromLatin1(kCancelKey)), this);
    cancelButton_->setAutoDefault(false);
    cancelButton_->setDefault(false);
    cancelButton_->setFocusPolicy(Qt::NoFocus);
    applyOutlineStyle(cancelButton_, Palette::panelBackground(), Qt::white, kButtonCornerRadius);
    const int cancelWidth = fittedButtonWidth(cancelButton_, kButtonWidth);
    cancelButton_->setGeometry(kWidth - kButtonMargin - cancelWidth, kHeight - kButtonMargin - kButtonHeight,
                               cancelWidth, kButtonHeight);
    connect(cancelButton_, &QPushButton::clicked, this, [this] { didCancelClick(); });
}

int PasswordSheet::waitingField() const
{
    for (int index = 0; index < kDigitCount; ++index)
        if (!fields_[static_cast<std::size_t>(index)]->isReadOnly())
            return index;
    return -1;
}

void PasswordSheet::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // While the sheet is up, a failed attempt waits for the user instead of ending on its own.
    if (!closed_ && !reportedShown_) {
        reportedShown_ = true;
        SocketManager::shared().advance(ConnectionEvent::passwordSheetShown);
    }
    if (waitingField() < 0 && fields_[0]->text().isEmpty())
        makeWaitingField(0);
}

void PasswordSheet::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Palette::panelBackground());
}

void PasswordSheet::controlTextDidChange(QLineEdit* field)
{
    QPointer<PasswordSheet> self(this);
    MainQueue::async([self] {
        if (self)
            self->clearVerdict();
    });
    const QString text = field->text();
    if (!isDigitsOnly(text)) {
        field->setText(QString());
        return;
    }
    if (text.isEmpty())
        return;
    // A paste of several digits leaves only the last one.
    field->setText(text.right(1));
    field->setReadOnly(true);
    const int tag = field->property("tag").toInt();
    queueStep([self, tag] {
        if (!self)
            return;
        if (tag < kDigitCount - 1) {
            self->makeWaitingField(tag + 1);
            return;
        }
        QString password;
        for (QLineEdit* digit : self->fields_)
            password += digit->text();
        self->sender_(password);
    });
}

bool PasswordSheet::eventFilter(QObject* watched, QEvent* event)
{
    auto* field = qobject_cast<QLineEdit*>(watched);
    if (!field || event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    if (requeueBehindPendingStep(*key))
        return true;
    const bool back = key->key() == Qt::Key_Backtab || key->key() == Qt::Key_Backspace ||
                      (key->key() == Qt::Key_Tab && key->modifiers().testFlag(Qt::ShiftModifier));
    const bool tab = key->key() == Qt::Key_Tab && !back;
    if (!tab && !back)
        return QDialog::eventFilter(watched, event);
    // Only the waiting field takes commands; focus never leaves the digit row.
    if (!field->isReadOnly()) {
        QPointer<PasswordSheet> self(this);
        QPointer<QLineEdit> target(field);
        queueStep([self, target, back] {
            if (!self || !target)
                return;
            if (back)
                self->stepBack(target);
            else
                self->makeWaitingField(target->property("tag").toInt());
        });
    }
    return true;
}

void PasswordSheet::queueStep(std::function<void()> step)
{
    ++pendingSteps_;
    QPointer<PasswordSheet> self(this);
    MainQueue::async([self, step = std::move(step)] {
        if (self)
            --self->pendingSteps_;
        step();
    });
}

// The window system may hand over the next keys before a queued step has moved the focus on (a fast
// typist, a busy machine): they would reach the field that has just taken its digit and be lost, or act
// on the wrong field. Every key that arrives while a step is pending is delivered again behind it, to
// whichever field then has the focus, so keys and steps keep the order in which they were typed.
bool PasswordSheet::requeueBehindPendingStep(const QKeyEvent& key)
{
    if (pendingSteps_ == 0)
        return false;
    QPointer<PasswordSheet> self(this);
    auto copy = std::make_shared<QKeyEvent>(key.type(), key.key(), key.modifiers(), key.text(), key.isAutoRepeat(),
                                            static_cast<ushort>(key.count()));
    MainQueue::async([self, copy] {
        if (!self)
            return;
        QWidget* focused = QApplication::focusWidget();
        if (std::find(self->fields_.begin(), self->fields_.end(), focused) != self->fields_.end())
            QCoreApplication::sendEvent(focused, copy.get());
    });
    return true;
}

void PasswordSheet::stepBack(QLineEdit* field)
{
    field->setReadOnly(true);
    const int tag = field->property("tag").toInt();
    if (tag < 0 || tag >= kDigitCount)
        return;
    const int previous = std::max(0, tag - 1);
    fields_[static_cast<std::size_t>(previous)]->setText(QString());
    makeWaitingField(previous);
}

void PasswordSheet::makeWaitingField(int index)
{
    QLineEdit* field = fields_.at(static_cast<std::size_t>(index));
    field->setReadOnly(false);
    field->setFocus(Qt::OtherFocusReason);
}

void PasswordSheet::setBorders(const QColor& color)
{
    // The digit that takes the next key stands out.
    const QString sheet = QStringLiteral("QLineEdit { background: %1; color: white; border: 1px solid %2; "
                                         "border-radius: 0px; padding: 0px; }"
                                         "QLineEdit:focus { border: 2px solid %3; }")
                              .arg(Palette::panelBackground().name(), color.name(), Palette::accentCyan().name());
    for (QLineEdit* field : fields_)
        field->setStyleSheet(sheet);
}

void PasswordSheet::clearVerdict()
{
    passwordResultText_->clear();
    setBorders(Qt::white);
}

void PasswordSheet::passwordSuccessed()
{
    if (closed_)
        return;
    clearVerdict();
    close(true);
}

void PasswordSheet::passwordFailed()
{
    if (closed_)
        return;
    isSuccessed_ = false;
    for (QLineEdit* field : fields_) {
        field->setText(QString());
        field->setReadOnly(true);
    }
    makeWaitingField(0);
    passwordResultText_->setPlainText(Localization::localized(QString::fromLatin1(kFailedKey)));
    // The verdict may wrap: it grows downwards beside the Cancel button, as far as the sheet's bottom margin.
    QTextDocument* text = passwordResultText_->document();
    text->setTextWidth(passwordResultText_->width());
    const QRect result = passwordResultText_->geometry();
    const int needed = static_cast<int>(std::ceil(text->size().height()));
    passwordResultText_->setFixedHeight(std::clamp(needed, kResultHeight, kHeight - kButtonMargin - result.top()));
    setBorders(Palette::errorRed());
}

void PasswordSheet::didCancelClick()
{
    close(false);
}

void PasswordSheet::closeSheet()
{
    close(false);
}

void PasswordSheet::reject()
{
    close(false);
}

void PasswordSheet::close(bool success)
{
    if (closed_)
        return;
    closed_ = true;
    isSuccessed_ = success;
    reportClosed();
    observations_.clear();
    done(success ? Accepted : Rejected);
}

} // namespace lc
