#include "app/ui/ApplicationStyle.h"
#include "app/ui/ButtonStyles.h"
#include "app/ui/DefaultTitleBar.h"
#include "app/core/ImageAsset.h"
#include "app/core/Localization.h"
#include "app/ui/NonInteractiveTextView.h"
#include "app/ui/PaddingButton.h"
#include "app/ui/Palette.h"
#include "ResourceVocabulary.h"
#include "app/ui/TextMeasure.h"
#include "app/ui/WindowOverlay.h"

#include "TestUtil.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

using namespace lc;

TEST(Palette, HexTextsOfEitherCaseAndShortFormsGiveTheSameColour)
{
    EXPECT_EQ(colorWithHex(u"#3F446D"), colorWithHex(u"3f446d"));
    EXPECT_EQ(colorWithHex(u"3F446D"), QColor(0x3f, 0x44, 0x6d));
    const QColor white = colorWithHex(u"#fff", 0.5);
    EXPECT_EQ(white.rgb(), qRgb(255, 255, 255));
    EXPECT_NEAR(white.alphaF(), 0.5, 1e-4);
    for (const char16_t* bad : {u"ffff", u"", u"#12345", u"#1234567"}) {
        const QColor black = colorWithHex(bad, 0.5);
        EXPECT_EQ(black.rgb(), qRgb(0, 0, 0));
        EXPECT_FLOAT_EQ(black.alphaF(), 1.0f);
    }
    EXPECT_TRUE(colorWithHex(u"zzzzzz").isValid()); // not hexadecimal: some colour, no failure
}

TEST(Palette, NamedColoursHaveTheirValues)
{
    struct Row {
        const char* name;
        const QColor& (*color)();
        QRgb rgb;
        double alpha;
    };
#define COLOUR(name, rgb, alpha) Row{#name, Palette::name, rgb, alpha}
    const Row rows[] = {
        COLOUR(windowBackground, 0x383c60, 1.0), COLOUR(panelBackground, 0x3f446d, 1.0),
        COLOUR(titleBarBackground, 0x4b507a, 1.0), COLOUR(deepNavy, 0x272a43, 1.0),
        COLOUR(annotationBarBackground, 0x272943, 1.0), COLOUR(midnight, 0x1b1d2f, 1.0),
        COLOUR(floatingBarBorder, 0x555977, 1.0), COLOUR(accentCyan, 0x25ffff, 1.0),
        COLOUR(sharingBarCyan, 0x00ffff, 1.0), COLOUR(tealBorder, 0x00cbcb, 1.0),
        COLOUR(teal, 0x31aeaa, 1.0), COLOUR(linkBlue, 0x007aff, 1.0),
        COLOUR(warningRed, 0xfa6d6d, 1.0), COLOUR(failureRed, 0xfa6d6d, 1.0),
        COLOUR(errorRed, 0xfb7878, 1.0), COLOUR(successGreen, 0x4ccf61, 1.0),
        COLOUR(penYellow, 0xffb426, 1.0), COLOUR(penBlue, 0x4f87ff, 1.0),
        COLOUR(penRed, 0xf6566d, 1.0), COLOUR(penGreen, 0x4dcf61, 1.0),
        COLOUR(videoBackground, 0x000000, 1.0), COLOUR(controlBarBackground, 0x000000, 0.83),
        COLOUR(dimOverlay, 0x000000, 0.5), COLOUR(textPrimary, 0xffffff, 0.85),
        COLOUR(textSecondary, 0xffffff, 0.6), COLOUR(textDisabled, 0xffffff, 0.35),
        COLOUR(textHint, 0xffffff, 0.3), COLOUR(strokeLight, 0xffffff, 0.22),
        COLOUR(strokeFaint, 0xffffff, 0.2), COLOUR(borderSubtle, 0xffffff, 0.15),
        COLOUR(separator, 0xffffff, 0.1),
    };
#undef COLOUR
    QStringList tabled;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        tabled << QString::fromLatin1(row.name);
        EXPECT_EQ(row.color().rgb() & 0xffffff, row.rgb);
        EXPECT_NEAR(row.color().alphaF(), row.alpha, 1e-4);
        EXPECT_EQ(&row.color(), &row.color()); // made once
    }
    // Every colour the palette declares has its row: a new one cannot go unchecked.
    QFile header(QStringLiteral(LC_SOURCE_DIR "/src/app/ui/Palette.h"));
    ASSERT_TRUE(header.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(header.readAll());
    const QString palette = text.mid(text.indexOf(QLatin1String("namespace Palette {")));
    QStringList declared;
    static const QRegularExpression declaration(QStringLiteral(R"(const QColor& (\w+)\(\);)"));
    for (auto match = declaration.globalMatch(palette); match.hasNext();)
        declared << match.next().captured(1);
    ASSERT_FALSE(declared.isEmpty());
    tabled.sort();
    declared.sort();
    EXPECT_EQ(tabled, declared);
}

TEST(ButtonStyles, EachStyleSetsItsColoursBorderAndRadius)
{
    QPushButton button("Title");
    applyOutlineStyle(&button, Palette::panelBackground(), Qt::white, 12);
    ButtonLook look = buttonLook(&button);
    EXPECT_EQ(look.titleColor, QColor(Qt::white));
    EXPECT_EQ(look.borderColor, QColor(Qt::white));
    EXPECT_EQ(look.borderWidth, 1);
    EXPECT_EQ(look.cornerRadius, 12);
    EXPECT_EQ(look.background, Palette::panelBackground());
    EXPECT_FALSE(look.clipped);

    applyClippedOutlineStyle(&button, Palette::panelBackground(), Palette::textDisabled(), 12);
    EXPECT_TRUE(buttonLook(&button).clipped);
    EXPECT_EQ(buttonLook(&button).titleColor, Palette::textDisabled());

    applyRedOutlineStyle(&button, Palette::windowBackground());
    EXPECT_EQ(buttonLook(&button).borderColor, Palette::warningRed());
    EXPECT_EQ(buttonLook(&button).cornerRadius, 15);
    applyWhiteOutlineStyle(&button, Palette::windowBackground());
    EXPECT_EQ(buttonLook(&button).titleColor, QColor(Qt::white));

    applySelectedStyle(&button, false);
    look = buttonLook(&button);
    EXPECT_EQ(look.borderWidth, 0);
    EXPECT_EQ(look.borderColor, Palette::borderSubtle()); // hidden, not forgotten
    EXPECT_EQ(look.cornerRadius, 15);                     // unchanged
    EXPECT_EQ(look.background, Palette::windowBackground());
    applySelectedStyle(&button, true);
    look = buttonLook(&button);
    EXPECT_EQ(look.borderWidth, 1);
    EXPECT_EQ(look.titleColor, Palette::accentCyan());
    EXPECT_EQ(look.background, Palette::titleBarBackground());

    applyEnabledStyle(&button, false);
    EXPECT_EQ(buttonLook(&button).titleColor, Palette::textDisabled());
    EXPECT_EQ(buttonLook(&button).borderWidth, 1);
    applyEnabledStyle(&button, true);
    EXPECT_EQ(buttonLook(&button).titleColor, Palette::accentCyan());

    setTitleColor(&button, Palette::penRed());
    EXPECT_EQ(buttonLook(&button).titleColor, Palette::penRed());
    EXPECT_EQ(buttonLook(&button).background, Palette::windowBackground());
}

TEST(ButtonStyles, AnyDisabledButtonIsFadedAndComesBackWhenEnabled)
{
    installButtonFading();
    installButtonFading();
    QWidget parent;
    auto* plain = new QPushButton("plain", &parent); // not styled by us
    auto* padded = new PaddingButton("padded", &parent);
    for (QAbstractButton* button : {static_cast<QAbstractButton*>(plain), static_cast<QAbstractButton*>(padded)}) {
        EXPECT_DOUBLE_EQ(buttonOpacity(button), 1.0);
        button->setEnabled(false);
        EXPECT_DOUBLE_EQ(buttonOpacity(button), 0.3);
        button->setEnabled(true);
        EXPECT_DOUBLE_EQ(buttonOpacity(button), 1.0);
    }
    parent.setEnabled(false); // disabling the window disables its buttons too
    EXPECT_DOUBLE_EQ(buttonOpacity(plain), 0.3);
}

TEST(PaddingButton, AddsPaddingOnceToThePreferredSize)
{
    QPushButton reference("A title");
    PaddingButton button("A title");
    EXPECT_EQ(button.horizontalPadding(), 20.0);
    EXPECT_EQ(button.verticalPadding(), 0.0);
    EXPECT_EQ(button.sizeHint().width(), reference.sizeHint().width() + 20);
    EXPECT_EQ(button.sizeHint().height(), reference.sizeHint().height());
    button.setHorizontalPadding(4);
    button.setVerticalPadding(6);
    EXPECT_EQ(button.sizeHint(), reference.sizeHint() + QSize(4, 6));
}

TEST(DefaultTitleBar, AFramelessWindowGetsOneBarWithTheSecondTitleAFramedOneOnlyItsTitle)
{
    QMainWindow frameless(nullptr, Qt::FramelessWindowHint);
    setDefaultTitleBar(&frameless, "First");
    setDefaultTitleBar(&frameless, "Second");
    test::pump();
    const auto bars = frameless.findChildren<DefaultTitleBar*>();
    ASSERT_EQ(bars.size(), 1);
    EXPECT_EQ(bars.front()->listName()->text(), "Second");
    EXPECT_EQ(frameless.windowTitle(), "Second");

    // The desktop's title bar shows the title: the window does not say it a second time.
    QMainWindow framed;
    setDefaultTitleBar(&framed, "Board Screen");
    EXPECT_TRUE(framed.findChildren<DefaultTitleBar*>().isEmpty());
    EXPECT_EQ(framed.windowTitle(), "Board Screen");
}

TEST(WindowOverlay, CoversTheWholeWindowAndFollowsItsSize)
{
    QMainWindow window;
    window.resize(426, 656);
    window.show();
    auto* overlay = new QWidget;
    WindowOverlay::addOverlayView(&window, overlay);
    EXPECT_EQ(overlay->parentWidget(), &window);
    EXPECT_EQ(overlay->geometry(), window.rect());
    window.resize(500, 700);
    EXPECT_EQ(overlay->geometry(), QRect(0, 0, 500, 700));
}

namespace {
class PressRecorder : public QWidget {
public:
    int presses = 0;
    QPoint last;

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        ++presses;
        last = event->position().toPoint();
    }
};
} // namespace

TEST(NonInteractiveTextView, HandsClicksToItsSuperview)
{
    PressRecorder parent;
    parent.resize(300, 200);
    auto* text = new NonInteractiveTextView(&parent);
    text->setPlainText("Tap anywhere");
    text->setGeometry(20, 30, 200, 100);
    parent.show();
    QTest::mouseClick(text->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(parent.presses, 1);
    EXPECT_EQ(parent.last, text->viewport()->mapTo(&parent, QPoint(5, 5)));

    NonInteractiveTextView orphan;
    orphan.show();
    QTest::mouseClick(orphan.viewport(), Qt::LeftButton); // nothing to hand it to; nothing happens
}

TEST(TextMeasure, HeightGrowsByWholeLinesAndWidthFollowsTheText)
{
    const int one = measureTextHeight("Short", 246);
    const int two = measureTextHeight("word word word word word word word word word word word word word word", 246);
    EXPECT_GT(one, 12);
    EXPECT_GT(two, one);
    const QString longText = QString("word ").repeated(200);
    const int many = measureTextHeight(longText, 246);
    const int lines = qRound(double(many) / (two - one));
    EXPECT_GT(lines, 5);
    EXPECT_EQ(measureTextHeight("Short", 246), one); // deterministic
    EXPECT_LT(measureTextWidth("ab", 17), measureTextWidth("abcdef", 17));
    EXPECT_GT(measureTextWidth("abc", 17), 0.0);
}

TEST(TextMeasure, FitFontSizeShrinksUntilTheTextFits)
{
    QLabel fits("OK");
    QFont font = fits.font();
    font.setPixelSize(13); // the interface measures in device-independent pixels
    fits.setFont(font);
    ASSERT_LE(QFontMetricsF(font).height(), 17);
    fitFontSize(&fits);
    EXPECT_EQ(fits.font().pixelSize(), 13);

    QLabel longLabel(QString("A rather long client name ").repeated(3));
    longLabel.setFont(font);
    fitFontSize(&longLabel);
    const int size = longLabel.font().pixelSize();
    EXPECT_LT(size, 13);
    const QFontMetricsF metrics(longLabel.font());
    EXPECT_TRUE((metrics.horizontalAdvance(longLabel.text()) <= 200 && metrics.height() <= 17) || size < 3);
    // One point larger did not fit.
    QFont larger = longLabel.font();
    larger.setPixelSize(size + 1);
    EXPECT_GT(QFontMetricsF(larger).horizontalAdvance(longLabel.text()), 200);
}

TEST(ResourceCatalogue, EveryKeyHasAnEnglishTextAndEveryPictureExists)
{
    QStringList missingTexts;
    for (std::string_view key : kLocalizationKeys) {
        const QString name = QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size()));
        if (!Localization::shared().contains(name) || Localization::localized(name).trimmed().isEmpty())
            missingTexts << name;
    }
    EXPECT_TRUE(missingTexts.isEmpty()) << missingTexts.join(", ").toStdString();

    // Every picture loads, is not empty, and lands on a contact sheet to look at.
    const int cell = 72;
    const int columns = 16;
    QImage sheet(columns * cell, int((kImageAssetNames.size() + columns - 1) / columns) * cell,
                 QImage::Format_ARGB32);
    sheet.fill(Palette::windowBackground());
    QPainter painter(&sheet);
    QStringList missingImages;
    int index = 0;
    for (std::string_view asset : kImageAssetNames) {
        const QString name = QString::fromUtf8(asset.data(), static_cast<qsizetype>(asset.size()));
        const QImage image = ImageAsset::image(name);
        bool drawn = false;
        for (int y = 0; !image.isNull() && y < image.height() && !drawn; ++y)
            for (int x = 0; x < image.width() && !drawn; ++x)
                drawn = qAlpha(image.pixel(x, y)) > 0;
        if (!drawn) {
            missingImages << name;
        } else {
            const QSize fitted = image.size().scaled(cell - 8, cell - 8, Qt::KeepAspectRatio);
            painter.drawImage(QRect(QPoint((index % columns) * cell + 4, (index / columns) * cell + 4), fitted), image);
        }
        ++index;
    }
    painter.end();
    EXPECT_TRUE(missingImages.isEmpty()) << missingImages.join(", ").toStdString();
    QDir().mkpath(LC_BINARY_DIR "/renders");
    sheet.save(LC_BINARY_DIR "/renders/image-assets.png");
}

// The menu bar's extension button icon is read when it is first drawn, not when the style hands it out,
// and draws Qt's own arrow: a picture of its own for each direction of writing.
TEST(ApplicationStyle, TheToolbarExtensionIconDrawsQtsArrowForEachDirection)
{
    ApplicationStyle style;
    QWidget leftToRight;
    QWidget rightToLeft;
    rightToLeft.setLayoutDirection(Qt::RightToLeft);
    const QIcon forward = style.standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton, nullptr, &leftToRight);
    const QIcon backward = style.standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton, nullptr, &rightToLeft);
    ASSERT_FALSE(forward.isNull());
    ASSERT_FALSE(backward.isNull());
    const QImage ltr = forward.pixmap(QSize(16, 16)).toImage().convertToFormat(QImage::Format_ARGB32);
    const QImage rtl = backward.pixmap(QSize(16, 16)).toImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_FALSE(ltr.isNull());
    ASSERT_EQ(ltr.size(), rtl.size());
    int opaque = 0;
    for (int y = 0; y < ltr.height(); ++y)
        for (int x = 0; x < ltr.width(); ++x)
            opaque += qAlpha(ltr.pixel(x, y)) > 128;
    EXPECT_GT(opaque, 8) << "the arrow is drawn";
    EXPECT_NE(ltr, rtl);
}

