#pragma once
// Whole-file reads and writes for tests. A file that cannot be read reads as
// a marker text, so that two missing files never compare equal as empty.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTest>

namespace quillon::test {

inline QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// Fails the calling test when the file cannot be written whole.
inline void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

} // namespace quillon::test
