#pragma once
// Shared by the fuzz targets: a failed property prints what was expected and
// aborts, which libFuzzer reports as a crash and saves the input.
#include <QByteArray>
#include <QString>

#include <cstdio>
#include <cstdlib>

namespace tolvane::fuzz {

[[noreturn]] inline void fail(const char* property, const QString& detail = QString())
{
    std::fprintf(stderr, "\nproperty failed: %s\n%s\n", property, detail.toUtf8().constData());
    std::abort();
}

inline void require(bool holds, const char* property, const QString& detail = QString())
{
    if (!holds)
        fail(property, detail);
}

inline QByteArray bytesOf(const uint8_t* data, size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), int(size));
}

// Bytes as text, lossy where they are not UTF-8. Unlike QString::fromUtf8 of a
// QByteArray this neither stops at a NUL nor drops a leading byte-order mark.
inline QString textOf(const char* data, size_t size)
{
    QString out = QString::fromUtf8(data, int(size));
    if (size >= 3 && QByteArray::fromRawData(data, 3) == "\xEF\xBB\xBF" && !out.startsWith(QChar(0xFEFF)))
        out.prepend(QChar(0xFEFF));
    return out;
}
inline QString textOf(const uint8_t* data, size_t size)
{
    return textOf(reinterpret_cast<const char*>(data), size);
}
inline QString textOf(const QByteArray& bytes)
{
    return textOf(bytes.constData(), size_t(bytes.size()));
}
inline QString textOf(const std::string& bytes)
{
    return textOf(bytes.data(), bytes.size());
}

} // namespace tolvane::fuzz
