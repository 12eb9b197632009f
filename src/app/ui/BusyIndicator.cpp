#include "app/ui/BusyIndicator.h"

#include "app/ui/Palette.h"
#include "app/ui/ProgressSpinner.h"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>

namespace lc {

namespace {

const QString kName = QStringLiteral("busyIndicator");
constexpr int kCornerSize = 18;
constexpr int kCornerInset = 10;
constexpr int kNoteSpinnerSize = 28;

// Keeps the spinner in its place on the control as the control changes size.
class BusyPlacer : public QObject {
public:
    BusyPlacer(ProgressSpinner* spinner, BusyPlace place) : QObject(spinner), spinner_(spinner), place_(place)
    {
        spinner->parentWidget()->installEventFilter(this);
        placeSpinner();
    }

    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Resize)
            placeSpinner();
        return false;
    }

private:
    void placeSpinner()
    {
        const QWidget* control = spinner_->parentWidget();
        if (place_ == BusyPlace::corner) {
            // In the top-right corner of a tall control, at the right end of a flat one.
            const int side = std::min(kCornerSize, control->height());
            const int inset = std::min(kCornerInset, (control->height() - side) / 2);
            spinner_->setGeometry(control->width() - inset - side - (inset < kCornerInset ? kCornerInset : 0), inset, side,
                                  side);
            return;
        }
        const int side = std::max(0, std::min(control->width(), control->height()) * 2 / 3);
        spinner_->setGeometry((control->width() - side) / 2, (control->height() - side) / 2, side, side);
    }

    ProgressSpinner* spinner_;
    BusyPlace place_;
};

// Keeps a waiting note over the whole of its view.
class NoteFitter : public QObject {
public:
    explicit NoteFitter(QWidget* note) : QObject(note), note_(note)
    {
        note->parentWidget()->installEventFilter(this);
        note->setGeometry(note->parentWidget()->rect());
    }

    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Resize)
            note_->setGeometry(note_->parentWidget()->rect());
        return false;
    }

private:
    QWidget* note_;
};

ProgressSpinner* spinnerOf(const QWidget* control)
{
    return control->findChild<ProgressSpinner*>(kName, Qt::FindDirectChildrenOnly);
}

} // namespace

void setBusy(QWidget* control, bool busy, BusyPlace place)
{
    if (!control || busy == isBusy(control))
        return;
    if (!busy) {
        delete spinnerOf(control);
        return;
    }
    auto* spinner = new ProgressSpinner(control);
    spinner->setObjectName(kName);
    spinner->setAttribute(Qt::WA_TransparentForMouseEvents);
    new BusyPlacer(spinner, place);
    spinner->startAnimation();
    spinner->show();
    spinner->raise();
}

bool isBusy(const QWidget* control)
{
    return control && spinnerOf(control);
}

QWidget* makeWaitingNote(QWidget* view, const QString& words)
{
    auto* note = new QWidget(view);
    note->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* spinner = new ProgressSpinner(note);
    spinner->setFixedSize(kNoteSpinnerSize, kNoteSpinnerSize);
    spinner->startAnimation();
    auto* text = new QLabel(words, note);
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    text->setStyleSheet(QStringLiteral("QLabel { color: %1; background: transparent; }").arg(Palette::textPrimary().name(QColor::HexArgb)));
    auto* column = new QVBoxLayout(note);
    column->addStretch();
    column->addWidget(spinner, 0, Qt::AlignHCenter);
    column->addWidget(text);
    column->addStretch();
    new NoteFitter(note);
    note->show();
    note->raise();
    return note;
}

} // namespace lc
