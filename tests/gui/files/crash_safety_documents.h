#pragma once
// The two large documents that the crash-safety test's helper saves in turn.
// Both sides build them from here, so the test knows exactly what a complete
// file may hold.
#include "core/document/document.h"

#include <QString>

namespace tolvane::test {

// Over a megabyte of JSON, Korean and ASCII text with escapes and links, so a
// save takes long enough to be killed part-way. Few records with long texts:
// the helper builds both documents at every start.
inline Document crashSafetyDocument(int variant)
{
    Document issues;
    const int count = 300;
    issues.reserve(count);
    const QString filler
        = QString(QStringLiteral(u"설명 \"인용\" \\ 탭\t줄\n") + QString(120, QLatin1Char('x'))).repeated(25);
    for (int i = 0; i < count; ++i) {
        json::Array links;
        links.push_back(doc::makeLink(QStringLiteral("https://example.org/%1/%2").arg(variant).arg(i),
            QStringLiteral(u"주석 %1").arg(i), i % 3 != 0));
        links.push_back(
            doc::makeLink(QStringLiteral("C:\\work\\v%1\\file%2.txt").arg(variant).arg(i), QString(), true));
        issues.push_back(doc::makeIssue(QStringLiteral(u"이슈 %1-%2").arg(variant).arg(i),
            filler + QString::number(i * (variant + 1)), std::move(links)));
    }
    return issues;
}

// The n-th issue that the recovery test's helper adds, from 1.
inline json::Value recoveryEdit(int n)
{
    json::Array links;
    links.push_back(doc::makeLink(QStringLiteral("https://example.org/edit/%1").arg(n), QString(), true));
    return doc::makeIssue(QStringLiteral(u"편집 %1").arg(n), QStringLiteral(u"변경 \"%1\"").arg(n), std::move(links));
}

} // namespace tolvane::test
