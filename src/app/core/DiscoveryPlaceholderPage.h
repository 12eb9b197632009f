#pragma once

// Stands where the discovery page goes until that page is part of the build: same size, same notices.

#include <QWidget>

namespace lc {

class DiscoveryPlaceholderPage : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize kSize{426, 656};
    explicit DiscoveryPlaceholderPage(QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;
};

} // namespace lc
