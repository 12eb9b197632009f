#pragma once

// One process of the tests' own X client (lumacaster2-test-xclient): plain Xlib windows of one colour
// each, described as in that program's header, and, for windows marked "record", the pointer events
// they received as the client reported them.

#include <QProcess>
#include <QRect>
#include <QString>
#include <QStringList>

#include <map>

namespace lc::test {

class TestXClient {
public:
    // Starts the client on $DISPLAY with one argument per window.
    explicit TestXClient(const QStringList& windows);
    ~TestXClient();
    TestXClient(const TestXClient&) = delete;
    TestXClient& operator=(const TestXClient&) = delete;

    // Waits until every window is mapped; false when the client failed.
    bool waitReady();
    quint32 id(const QString& name) const { return ids_.at(name); }
    // The pointer events reported so far, oldest first: "<kind> <window> <x> <y>" with the root
    // coordinates, kind one of press, release, motion.
    QStringList events();

private:
    QProcess process_;
    std::map<QString, quint32> ids_;
    QStringList events_;
};

// One window argument: name, WM_CLASS (its instance is the lower-case class), where, anything else
// ("override;transient=main", "record") and the colour as rrggbb.
QString xclientWindow(const QString& name, const QString& windowClass, QRect rect, const QString& extra = {},
                      const QString& color = QStringLiteral("ffffff"));

} // namespace lc::test
