#pragma once

// The [Desktop Entry] group of a desktop entry, as key and value texts (untranslated keys only).

#include <QFile>
#include <QHash>
#include <QString>

namespace lc::test {

class DesktopEntryFile {
public:
    explicit DesktopEntryFile(const QString& path)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            return;
        bool inGroup = false;
        while (!file.atEnd()) {
            const QString line = QString::fromUtf8(file.readLine()).trimmed();
            if (line.startsWith(QLatin1Char('[')))
                inGroup = line == QLatin1String("[Desktop Entry]");
            const qsizetype equals = line.indexOf(QLatin1Char('='));
            if (inGroup && equals > 0 && !line.startsWith(QLatin1Char('#')))
                values_.insert(line.left(equals).trimmed(), line.mid(equals + 1).trimmed());
        }
    }

    QString value(const QString& key) const { return values_.value(key); }

private:
    QHash<QString, QString> values_;
};

} // namespace lc::test
