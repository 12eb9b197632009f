#pragma once

// A page of the discovery page's size for tests that only need something to land on: it posts the
// same menu notice on appearance and sizes the window the same way.

#include <QWidget>

namespace lc::test {

class PlaceholderPage : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize kSize{426, 656};
    explicit PlaceholderPage(QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;
};

} // namespace lc::test
