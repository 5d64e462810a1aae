#pragma once
// Documents of realistic shape for the benchmarks: Korean and Latin text,
// some descriptions of several lines, 0 to 3 links of real length.
#include "editing/document.h"

namespace tolvane::bench {

inline Document realisticDocument(int count)
{
    const QStringList words{QStringLiteral("서버"), QStringLiteral("배포"), QStringLiteral("로그인"), QStringLiteral("오류"),
                            QStringLiteral("login"), QStringLiteral("timeout"), QStringLiteral("검색"),
                            QStringLiteral("database"), QStringLiteral("화면"), QStringLiteral("report")};
    Document d;
    d.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        QString name = words[i % 10] + QLatin1Char(' ') + words[(i * 7) % 10] + QStringLiteral(" #") + QString::number(i);
        QString desc;
        const int lines = 1 + i % 3;
        for (int l = 0; l < lines; ++l)
            desc += (l ? QStringLiteral("\n") : QString()) + QStringLiteral("재현 절차: ") + words[(i + l) % 10]
                + QStringLiteral(" 후 ") + words[(i + 3 * l) % 10] + QStringLiteral(" 확인 필요, see ticket ")
                + QString::number(1000 + i);
        json::Array links;
        for (int k = 0; k < i % 4; ++k)
            links.push_back(doc::makeLink(
                k % 2 ? QString(QStringLiteral("https://tracker.example.org/projects/tolvane/issues/") + QString::number(i * 10 + k))
                      : QString(QStringLiteral("/home/user/문서/프로젝트/보고서_") + QString::number(i) + QStringLiteral(".pdf")),
                QStringLiteral("참고 자료 ") + QString::number(k), k != 2));
        d.push_back(doc::makeIssue(name, desc, std::move(links)));
    }
    return d;
}

} // namespace tolvane::bench
