#pragma once
// Reading and writing a file's bytes in tests, for the core's tests as well
// as the window's: it needs nothing but Qt Core.
#include <QByteArray>
#include <QFile>
#include <QString>

namespace tolvane::test {

// Empty when the file cannot be read.
inline QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Whether every byte reached the file; use it under QVERIFY.
inline bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size() && f.flush();
}

} // namespace tolvane::test
