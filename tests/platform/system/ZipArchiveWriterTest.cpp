#include "platform/system/ZipArchiveWriter.h"

#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>

#include "TestUtil.h"

#include <gtest/gtest.h>

using namespace lc;
using lc::test::writeFile;

TEST(ZipArchiveWriter, StoresEachFileUnderItsEntryName)
{
    QTemporaryDir dir;
    const QString a = writeFile(dir, "a.log", "first\n");
    const QString b = writeFile(dir, "b.log", QByteArray(70000, 'x'));
    const QString archive = dir.path() + "/logs.zip";
    ZipArchiveWriter writer;
    ASSERT_TRUE(writer.create(archive));
    ASSERT_TRUE(writer.addFile(a, "a.log"));
    ASSERT_TRUE(writer.addFile(b, "b.log"));
    ASSERT_TRUE(writer.close());

    const QJsonArray entries = test::zipEntries(archive);
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0].toArray(), (QJsonArray{"a.log", 0, "first\n"}));
    EXPECT_EQ(entries[1].toArray()[0], "b.log");
    EXPECT_EQ(entries[1].toArray()[1], 0) << "stored, not compressed";
    EXPECT_EQ(entries[1].toArray()[2].toString().size(), 70000);
}

TEST(ZipArchiveWriter, AnArchiveWithoutEntriesIsStillWritten)
{
    QTemporaryDir dir;
    const QString archive = dir.path() + "/empty.zip";
    ZipArchiveWriter writer;
    ASSERT_TRUE(writer.create(archive));
    ASSERT_TRUE(writer.close());
    EXPECT_EQ(QFile(archive).size(), 22);
    EXPECT_EQ(test::zipEntries(archive), QJsonArray());
}

TEST(ZipArchiveWriter, AnExistingNameIsNeverOverwritten)
{
    QTemporaryDir dir;
    const QString archive = writeFile(dir, "taken.zip", "earlier");
    ZipArchiveWriter writer;
    QString error;
    EXPECT_FALSE(writer.create(archive, &error));
    EXPECT_FALSE(error.isEmpty());
    QFile file(archive);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "earlier");

    // Two archives of one name made one after the other: the second fails.
    const QString twice = dir.path() + "/twice.zip";
    ZipArchiveWriter first;
    ASSERT_TRUE(first.create(twice));
    ZipArchiveWriter second;
    EXPECT_FALSE(second.create(twice));
    EXPECT_TRUE(first.close());
}

TEST(ZipArchiveWriter, AFileThatCannotBeReadIsRefused)
{
    QTemporaryDir dir;
    ZipArchiveWriter writer;
    ASSERT_TRUE(writer.create(dir.path() + "/x.zip"));
    QString error;
    EXPECT_FALSE(writer.addFile(dir.path() + "/missing.log", "missing.log", &error));
    EXPECT_FALSE(error.isEmpty());
    writer.discard();
    EXPECT_FALSE(QFile::exists(dir.path() + "/x.zip"));
}
