#pragma once
// Documents of realistic shape for the benchmarks: Korean and Latin text,
// some descriptions of several lines, 0 to 3 links of real length; and the
// prompter the benchmarks answer boxes with.
#include "core/document/document.h"
#include "gui/shell/prompts.h"

#include <QElapsedTimer>
#include <QFile>
#include <QStringList>
#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

namespace tolvane::bench {

inline Document realisticDocument(int count)
{
    const QStringList words { QStringLiteral("서버"), QStringLiteral("배포"), QStringLiteral("로그인"),
        QStringLiteral("오류"), QStringLiteral("login"), QStringLiteral("timeout"), QStringLiteral("검색"),
        QStringLiteral("database"), QStringLiteral("화면"), QStringLiteral("report") };
    Document d;
    d.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        QString name
            = words[i % 10] + QLatin1Char(' ') + words[(i * 7) % 10] + QStringLiteral(" #") + QString::number(i);
        QString desc;
        const int lines = 1 + i % 3;
        for (int l = 0; l < lines; ++l)
            desc += (l ? QStringLiteral("\n") : QString()) + QStringLiteral("재현 절차: ") + words[(i + l) % 10]
                + QStringLiteral(" 후 ") + words[(i + 3 * l) % 10] + QStringLiteral(" 확인 필요, see ticket ")
                + QString::number(1000 + i);
        json::Array links;
        for (int k = 0; k < i % 4; ++k)
            links.push_back(
                doc::makeLink(k % 2 ? QString(QStringLiteral("https://tracker.example.org/projects/tolvane/issues/")
                                  + QString::number(i * 10 + k))
                                    : QString(QStringLiteral("/home/user/문서/프로젝트/보고서_") + QString::number(i)
                                        + QStringLiteral(".pdf")),
                    QStringLiteral("참고 자료 ") + QString::number(k), k != 2));
        d.push_back(doc::makeIssue(name, desc, std::move(links)));
    }
    return d;
}

// A document of few issues with very long descriptions: words of Korean and
// Latin separated by spaces, and in every third issue unbroken runs (a pasted
// hash or log line, Korean written without spaces) that only break anywhere.
inline Document longTextDocument(int count, int chars)
{
    const QStringList korean { QStringLiteral("서버"), QStringLiteral("배포를"), QStringLiteral("확인했습니다"),
        QStringLiteral("로그인"), QStringLiteral("오류가"), QStringLiteral("발생함"), QStringLiteral("데이터베이스"),
        QStringLiteral("재시작"), QStringLiteral("화면에서") };
    const QStringList latin { QStringLiteral("timeout"), QStringLiteral("request"), QStringLiteral("the"),
        QStringLiteral("connection"), QStringLiteral("retry"), QStringLiteral("stack"),
        QStringLiteral("NullPointerException"), QStringLiteral("at"), QStringLiteral("v1.3.6") };
    Document d;
    d.reserve(size_t(count));
    quint32 seed = 12345;
    auto next = [&seed](quint32 bound) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % bound;
    };
    for (int i = 0; i < count; ++i) {
        QString desc;
        desc.reserve(chars + 64);
        int words = 0;
        while (desc.size() < chars) {
            if (i % 3 == 0 && words % 1500 == 700) {
                for (int k = 0; k < 1000; ++k) // a hash pasted without spaces
                    desc += QLatin1Char("0123456789abcdef"[next(16)]);
            } else if (i % 3 == 0 && words % 1500 == 1200) {
                for (int k = 0; k < 900; ++k) // Korean run on without spaces
                    desc += korean[int(next(uint(korean.size())))];
            } else {
                desc += next(40) < 39 ? korean[int(next(uint(korean.size())))] : latin[int(next(uint(latin.size())))];
            }
            desc += words % 40 == 39 ? QLatin1Char('\n') : QLatin1Char(' ');
            ++words;
        }
        desc.truncate(chars);
        json::Array links;
        for (int k = 0; k < i % 4; ++k)
            links.push_back(
                doc::makeLink(QStringLiteral("https://tracker.example.org/issues/") + QString::number(i * 10 + k),
                    QStringLiteral("로그 ") + QString::number(k), true));
        d.push_back(doc::makeIssue(
            korean[i % korean.size()] + QStringLiteral(" 장애 보고 #") + QString::number(i), desc, std::move(links)));
    }
    return d;
}

// One line of the report, printed at once.
inline void say(const QString& line)
{
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

// Milliseconds of one call. Not inlined, so a profiler can keep to what is
// timed (callgrind --toggle-collect='*timed*').
template <class F> __attribute__((noinline)) double timed(F&& f)
{
    QElapsedTimer t;
    t.start();
    f();
    return double(t.nsecsElapsed()) / 1e6;
}

inline QString ms(double v)
{
    return QString::number(v, 'f', v < 10 ? 1 : 0) + QStringLiteral(" ms");
}

inline double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

inline double largest(const std::vector<double>& v)
{
    return v.empty() ? 0 : *std::max_element(v.begin(), v.end());
}

// The peak resident size of this process, in KiB; -1 when unknown.
inline qint64 vmHwmKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// Answers every question Yes (the first button otherwise), so a benchmark
// never waits on a box; counts the boxes that were not questions.
class YesPrompter : public Prompter {
public:
    YesPrompter() { setPrompter(this); }
    ~YesPrompter() override { setPrompter(nullptr); }
    int message(const MessageSpec& spec) override
    {
        for (int i = 0; i < spec.buttons.size(); ++i)
            if (spec.buttons[i].standard == QMessageBox::Yes)
                return i;
        ++others;
        lastOther = spec.title + QStringLiteral(": ") + spec.text;
        return spec.buttons.isEmpty() ? -1 : 0;
    }
    QString file(const FileDialogSpec&) override { return QString(); }
    std::optional<QString> password(const PasswordSpec&) override { return std::nullopt; }

    int others = 0;
    QString lastOther;
};

} // namespace tolvane::bench
