// What noticing changes on disk costs: the fingerprint of a 43 MB document
// beside the Open and Save it is part of, and Open and Save with the identity
// recorded beside the same without it; the cheap identity check; the
// three-way merge of 100,000 issues beside the 0.5 s it may take; and the
// document taking the merged or reloaded issues in place, as the undoable
// step does.
#include "core/files/file_identity.h"
#include "core/files/merge.h"
#include "core/files/project_document.h"
#include "core/files/project_file.h"
#include "core/files/project_io.h"
#include "support_bench.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <functional>

using namespace tolvane;

namespace {

QTextStream out(stdout);

// Best of `runs`, in milliseconds.
double bestMs(int runs, const std::function<void()>& work)
{
    double best = 1e18;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        work();
        best = std::min(best, double(t.nsecsElapsed()) / 1e6);
    }
    return best;
}

// Best of `runs` of each, taken in turns so that a change of load meets both.
std::pair<double, double> bestInTurns(int runs, const std::function<void()>& a, const std::function<void()>& b)
{
    double bestA = 1e18;
    double bestB = 1e18;
    for (int i = 0; i < runs; ++i) {
        bestA = std::min(bestA, bestMs(1, a));
        bestB = std::min(bestB, bestMs(1, b));
    }
    return { bestA, bestB };
}

QString ms(double v)
{
    return QString::number(v, 'f', v < 10 ? 2 : 1) + QStringLiteral(" ms");
}

void line(const QString& what, double value, const QString& reference, double refValue)
{
    out << what.leftJustified(52) << ms(value).rightJustified(11) << QStringLiteral("   vs ") << reference << ' '
        << ms(refValue) << QStringLiteral("  (") << QString::number(100.0 * value / refValue, 'f', 1)
        << QStringLiteral(" %)\n");
    out.flush();
}

// Another writer's version of doc: a few issues changed, added and removed, spread out.
Document edited(const Document& doc, int every, int offset, const QString& tag)
{
    Document d = doc;
    for (int i = int(d.size()) - 1 - offset; i >= 0; i -= every) {
        switch ((i / every) % 3) {
        case 0:
            d[size_t(i)] = doc::makeIssue(doc::issueName(d[size_t(i)]), tag + QString::number(i), {});
            break;
        case 1:
            d.insert(d.begin() + i, doc::makeIssue(tag + QString::number(i), QString(), {}));
            break;
        default:
            d.erase(d.begin() + i);
            break;
        }
    }
    return d;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.json"));

    // --- Fingerprint of a 43 MB document ---------------------------------------
    int count = 100'000;
    Document doc = bench::realisticDocument(count);
    QByteArray bytes = files::encodeProject(doc);
    count = int(double(count) * 43.0 * 1024 * 1024 / double(bytes.size())) + 1;
    doc = bench::realisticDocument(count);
    bytes = files::encodeProject(doc);
    files::writeFileAtomically(path, bytes);
    out << QStringLiteral("Document: %1 issues, %2 MB\n").arg(count).arg(double(bytes.size()) / 1024 / 1024, 0, 'f', 1);

    const double open = bestMs(3, [&] {
        files::PasswordPrompt none;
        auto loaded = files::loadProject(files::read_file(path), none);
        Q_UNUSED(loaded);
    });
    const double save = bestMs(3, [&] { files::writeFileAtomically(path, files::encodeProject(doc)); });
    QByteArray hash;
    const double hashing = bestMs(5, [&] { hash = files::contentHash(bytes); });
    line(QStringLiteral("fingerprint (XXH3-128) of the bytes read"), hashing, QStringLiteral("Open"), open);
    line(QStringLiteral("fingerprint (XXH3-128) of the bytes written"), hashing, QStringLiteral("Save"), save);
    out << QStringLiteral("  => adds %1 to Open and to Save (budget 30 ms)\n").arg(ms(hashing));

    // The same, as Open and Save run: the identity recorded on the way, or not.
    const auto [openRecorded, openPlain] = bestInTurns(
        5,
        [&] {
            files::FileIdentity id;
            auto loaded = files::loadProject(files::readFileRecorded(path, &id), files::PasswordPrompt());
            Q_UNUSED(loaded);
        },
        [&] {
            auto loaded = files::loadProject(files::read_file(path), files::PasswordPrompt());
            Q_UNUSED(loaded);
        });
    const auto [saveRecorded, savePlain] = bestInTurns(
        5, [&] { files::saveProjectRecorded(path, doc, nullptr); }, [&] { files::saveProject(path, doc); });
    line(QStringLiteral("Open, identity recorded (read + fingerprint + parse)"), openRecorded,
        QStringLiteral("Open without it"), openPlain);
    out << QStringLiteral(
        "  => difference %1 (budget 30 ms; the run-to-run noise is in it, the fingerprint alone is above)\n")
               .arg(ms(openRecorded - openPlain));
    line(QStringLiteral("Save, identity recorded (streamed, fingerprinted)"), saveRecorded,
        QStringLiteral("Save without it"), savePlain);
    out << QStringLiteral(
        "  => difference %1 (budget 30 ms; the run-to-run noise is in it, the fingerprint alone is above)\n")
               .arg(ms(saveRecorded - savePlain));

    // The check before a Save and at each watcher signal: one stat() when the
    // stamp can be trusted; a read and a fingerprint when it cannot.
    files::FileIdentity recorded = files::FileIdentity::of(files::stampOf(path), files::read_file(path));
    const double recheck = bestMs(3, [&] { files::checkFile(path, recorded); });
    recorded.recordedNs = recorded.stamp.modifiedNs + 10 * files::kAmbiguousStampNs; // long after the write
    const double cheap = bestMs(20, [&] { files::checkFile(path, recorded); }) * 1000;
    out << QStringLiteral("check, stamp trusted (stat only)                        %1 us\n").arg(cheap, 0, 'f', 1);
    line(QStringLiteral("check, stamp ambiguous (read + fingerprint)"), recheck, QStringLiteral("Open"), open);

    // --- Merge of 100,000 issues -----------------------------------------------
    const Document base = bench::realisticDocument(100'000);
    const Document mine = edited(base, 997, 3, QStringLiteral("mine "));
    const Document theirs = edited(base, 1009, 5, QStringLiteral("theirs "));
    const QByteArray baseBytes = files::encodeProject(base);
    const double load100k = bestMs(3, [&] {
        files::PasswordPrompt none;
        auto loaded = files::loadProject(baseBytes, none);
        Q_UNUSED(loaded);
    });
    files::MergeResult merged;
    const double merge = bestMs(3, [&] { merged = files::mergeIssues(base, mine, theirs); });
    out << QStringLiteral("Merge of 100,000 issues, about 100 changed on each side (%1 conflicts):\n")
               .arg(merged.conflicts.size());
    line(QStringLiteral("  merge"), merge, QStringLiteral("budget"), 500);
    line(QStringLiteral("  merge"), merge, QStringLiteral("parsing the same document"), load100k);

    // Theirs rewritten wholesale: no record in common with base.
    const Document rewritten = edited(base, 1, 0, QStringLiteral("new "));
    const double worst = bestMs(2, [&] { merged = files::mergeIssues(base, mine, rewritten); });
    line(QStringLiteral("  merge, theirs rewritten wholesale"), worst, QStringLiteral("budget"), 500);

    // The undoable reload or merge: the document takes the other list in
    // place (issue by issue when few differ), and back again for its undo.
    ProjectDocument document;
    files::LoadedProject loaded;
    loaded.issues = base;
    document.resetTo(std::move(loaded), path);
    const double take = bestMs(3, [&] {
        document.replaceIssues(theirs);
        document.replaceIssues(base);
    }) / 2;
    line(QStringLiteral("  taking theirs in place, about 300 edits"), take, QStringLiteral("parsing the same document"),
        load100k);
    const double takeAll = bestMs(3, [&] {
        document.replaceIssues(rewritten);
        document.replaceIssues(base);
    }) / 2;
    line(QStringLiteral("  taking a rewritten document in place (one Reset)"), takeAll,
        QStringLiteral("parsing the same document"), load100k);
    return 0;
}
