#pragma once

// The shipped program as a user meets it after pairing: on a desktop of its own (Xvfb and openbox), past
// its first start, paired by the code of a fake board on loopback (test::PairedApplication), and on its
// home page.

#include "FakeBoard.h"
#include "PairedApplication.h"

#include <QJsonObject>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace lc::bench {

class PairedProgram {
public:
    PairedProgram();
    ~PairedProgram();
    PairedProgram(const PairedProgram&) = delete;
    PairedProgram& operator=(const PairedProgram&) = delete;

    // Empty once the program shows its home page; else what went wrong, for SkipWithError. `environment`
    // is added to the program's, `settings` to its profile.
    QString start(const QProcessEnvironment& environment = {}, const QJsonObject& settings = {});

    test::FakeBoard& board() { return board_; }
    test::PairedApplication& app() { return *app_; }
    const test::PrivateDesktop& desktop() const { return desktop_; }
    // The X id of the main window.
    const QString& window() const { return window_; }
    QString home() const { return home_.path(); }

private:
    test::PrivateDesktop desktop_;
    test::FakeBoard board_;
    QTemporaryDir home_;
    std::unique_ptr<test::PairedApplication> app_;
    QString window_;
};

} // namespace lc::bench
