// The board may press keys here only while a window holds a reverse-control session, and only the
// windows that own such sessions make one.

#include "app/channel/ReverseControl.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <optional>

using namespace lc;

TEST(ReverseControlTest, ActiveWhileAnySessionExists)
{
    EXPECT_FALSE(isReverseControlActive());
    {
        std::optional<ReverseControlSession> cast;
        cast.emplace();
        EXPECT_TRUE(isReverseControlActive());
        {
            ReverseControlSession boardView;
            EXPECT_TRUE(isReverseControlActive());
        }
        // The board view closing does not end the cast's session.
        EXPECT_TRUE(isReverseControlActive());
        cast.reset();
        EXPECT_FALSE(isReverseControlActive());
    }
    EXPECT_FALSE(isReverseControlActive());
}

TEST(ReverseControlTest, OnlyTheWindowsThatOwnSuchSessionsMakeOne)
{
    // The screen-casting windows and the board view; the channel only declares the session and reads it.
    const QStringList allowed{QStringLiteral("app/casting/"), QStringLiteral("app/boardview/"),
                              QStringLiteral("app/channel/ReverseControl.")};
    const QString root = QStringLiteral(LC_SOURCE_DIR "/src/");
    const QRegularExpression use(QStringLiteral("\\bReverseControlSession\\b"));
    QStringList offenders;
    QDirIterator files(root, {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        const QString relative = path.mid(root.size());
        if (std::any_of(allowed.begin(), allowed.end(), [&](const QString& prefix) { return relative.startsWith(prefix); }))
            continue;
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        if (use.match(QString::fromUtf8(file.readAll())).hasMatch())
            offenders.append(relative);
    }
    EXPECT_TRUE(offenders.isEmpty()) << offenders.join(QStringLiteral(", ")).toStdString();
}
