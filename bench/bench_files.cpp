// Reading, saving, memory and recovery copies of large project files, each
// figure printed beside its reference from the same run, with the ratio:
// Python's json.loads and json.dumps(indent=2) on the very same bytes, run
// as child processes, and for memory the size of the file itself.
//
// The files are made here, in a temporary folder: 20,000 and 100,000 issues of
// realistic shape, 150 issues of 32,000-character descriptions (12 MB), and
// with BENCH_BIG=1 a file of about 500 MB.
//
// BENCH_ONLY=<case> runs one case (read, save, password, recovery, memory,
// big), BENCH_ROUNDS=<n> the password case n times (at least 3);
// BENCH_NO_REFERENCE=1 leaves Python out (for profiling ours);
// BENCH_FIXTURES=<folder> writes the files there and keeps them.
#include "app/main_window.h"
#include "core/files/crypto.h"
#include "core/files/project_file.h"
#include "core/files/project_io.h"
#include "core/files/recovery.h"
#include "support_bench.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <openssl/evp.h>

using namespace tolvane;
using bench::ms;
using bench::say;
using bench::timed;

namespace {

QString mb(double bytes)
{
    return QString::number(bytes / 1e6, 'f', 1) + QStringLiteral(" MB");
}

struct Row {
    QString what, ours, reference, ratio, target, verdict;
};
std::vector<Row> g_rows;

void row(const QString& what, const QString& ours, const QString& ref, double ratio, const QString& target, bool met,
    const QString& extra = {})
{
    const QString verdict = target.isEmpty() ? QStringLiteral("-")
        : met                                ? QStringLiteral("met")
                                             : QStringLiteral("MISSED");
    say(QStringLiteral("%1: ours %2, reference %3, ratio %4   [target %5: %6]%7")
            .arg(what, ours, ref, QString::number(ratio, 'f', 2), target.isEmpty() ? QStringLiteral("none") : target,
                verdict, extra.isEmpty() ? QString() : QStringLiteral("  ") + extra));
    g_rows.push_back({ what, ours, ref, QString::number(ratio, 'f', 2), target, verdict });
}

bool withReference()
{
    return !qEnvironmentVariableIntValue("BENCH_NO_REFERENCE");
}

// Python's median time in ms for one snippet over the file (argv[1]); the
// snippet times itself between t0 and t1. -1 when Python is not there.
double python(const QString& body, const QString& path, int runs)
{
    if (!withReference())
        return -1;
    const QString script = QStringLiteral("import json, sys, time, os\n"
                                          "path = sys.argv[1]\n"
                                          "runs = []\n"
                                          "for _ in range(%1):\n"
                                          "%2\n"
                                          "    runs.append(t1 - t0)\n"
                                          "runs.sort()\n"
                                          "print(runs[len(runs) // 2] * 1000.0)\n")
                               .arg(runs)
                               .arg(body);
    QProcess p;
    p.start(QStringLiteral("python3"), { QStringLiteral("-c"), script, path });
    if (!p.waitForFinished(600000) || p.exitCode() != 0) {
        say(QStringLiteral("python3 failed: ") + QString::fromUtf8(p.readAllStandardError()));
        return -1;
    }
    return p.readAllStandardOutput().trimmed().toDouble();
}

// Reading as Python does it: the bytes from the file, then json.loads.
const QString kPyLoads = QStringLiteral("    t0 = time.perf_counter()\n"
                                        "    with open(path, 'rb') as f: data = f.read()\n"
                                        "    doc = json.loads(data)\n"
                                        "    t1 = time.perf_counter()\n"
                                        "    del doc");

// Saving as Python would: the text in the same layout, written, flushed to disk.
const QString kPyDumps = QStringLiteral("    with open(path, 'rb') as f: doc = json.loads(f.read())\n"
                                        "    t0 = time.perf_counter()\n"
                                        "    text = json.dumps(doc, indent=2, ensure_ascii=False).encode('utf-8')\n"
                                        "    with open(path + '.py', 'wb') as f:\n"
                                        "        f.write(text); f.flush(); os.fsync(f.fileno())\n"
                                        "    t1 = time.perf_counter()\n"
                                        "    del doc, text");

QString writeDocument(const QDir& dir, const QString& name, const Document& d)
{
    const QString path = dir.filePath(name);
    files::writeFileAtomically(path, files::encodeProject(d));
    return path;
}

Document readLikeOpen(const QString& path)
{
    files::FileIdentity identity;
    std::optional<files::LoadedProject> loaded = files::loadProjectFile(path, &identity, {});
    return loaded ? std::move(loaded->issues) : Document();
}

struct Fixture {
    QString label;
    QString path;
    qint64 bytes = 0;
    size_t issues = 0;
};

struct Ctx {
    QTemporaryDir tmp;
    // BENCH_FIXTURES=<folder> keeps the files there (for a profiler).
    QDir dir { qEnvironmentVariableIsSet("BENCH_FIXTURES") ? qEnvironmentVariable("BENCH_FIXTURES") : tmp.path() };
    QString self;
    std::vector<Fixture> fixtures; // 20000, 100000, 12 MB
    const Fixture& byLabel(const QString& l) const
    {
        for (const Fixture& f : fixtures)
            if (f.label == l)
                return f;
        return fixtures.front();
    }
};

Fixture makeFixture(Ctx& ctx, const QString& label, const Document& d)
{
    Fixture f;
    f.label = label;
    f.path = writeDocument(
        ctx.dir, QString(label).replace(QLatin1Char(' '), QLatin1Char('_')) + QStringLiteral(".json"), d);
    f.bytes = QFileInfo(f.path).size();
    f.issues = d.size();
    return f;
}

// ---- cases -------------------------------------------------------------------

// Reading and parsing: the file's bytes to the checked document, as Open does
// before the table; throughput against json.loads on the same file.
void readOne(const Fixture& f, int runs)
{
    std::vector<double> ours;
    for (int i = 0; i < runs; ++i) {
        Document parsed; // freed after the clock stops
        ours.push_back(timed([&] { parsed = readLikeOpen(f.path); }));
    }
    const double o = bench::median(ours);
    const double ref = python(kPyLoads, f.path, runs);
    const double ratio = ref > 0 ? (double(f.bytes) / o) / (double(f.bytes) / ref) : 0;
    row(QStringLiteral("read+parse %1 (throughput)").arg(f.label),
        QStringLiteral("%1 (%2 MB/s)").arg(ms(o)).arg(double(f.bytes) / 1e3 / o, 0, 'f', 0),
        ref > 0 ? QStringLiteral("%1 (%2 MB/s) json.loads").arg(ms(ref)).arg(double(f.bytes) / 1e3 / ref, 0, 'f', 0)
                : QStringLiteral("-"),
        ratio, QStringLiteral(">= 2.00x json.loads throughput"), ratio >= 2.0,
        QStringLiteral("(%1 issues, %2)").arg(f.issues).arg(mb(double(f.bytes))));
}

void caseRead(Ctx& ctx)
{
    for (const Fixture& f : ctx.fixtures)
        readOne(f, f.bytes > 20'000'000 ? 5 : 9);
}

// Save of 100,000: encoded, written beside the target, flushed to disk and
// renamed, as the Save command does.
void caseSave(Ctx& ctx)
{
    const Fixture& f = ctx.byLabel(QStringLiteral("100000 issues"));
    const Document d = readLikeOpen(f.path);
    const QString target = ctx.dir.filePath(QStringLiteral("saved.json"));
    std::vector<double> ours;
    for (int i = 0; i < 5; ++i)
        ours.push_back(timed([&] { files::saveProject(target, d); }));
    const double o = bench::median(ours);
    const double ref = python(kPyDumps, f.path, 3);
    QFile a(f.path), b(target);
    const bool same = a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly) && a.readAll() == b.readAll();
    row(QStringLiteral("save 100000 issues (encode, write, flush, rename)"), ms(o),
        ref > 0 ? ms(ref) + QStringLiteral(" json.dumps(indent=2)+write+fsync") : QStringLiteral("-"),
        ref > 0 ? o / ref : 0, QStringLiteral("< 250 ms"), o < 250,
        same ? QStringLiteral("(bytes identical to the file read)")
             : QStringLiteral("(BYTES DIFFER from the file read)"));
}

// AES-256-GCM alone over bytes, with a key already derived: what sealing
// costs at the cipher's own speed.
double aesGcmAlone(const QByteArray& text)
{
    const QByteArray key(crypto::KEY_SIZE, '\x5a'), iv(crypto::NONCE_SIZE, '\x3c');
    QByteArray out(text.size() + 16, Qt::Uninitialized);
    return timed([&] {
        EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
        int len = 0, tail = 0;
        unsigned char tag[16];
        const auto* k = reinterpret_cast<const unsigned char*>(key.constData());
        const auto* n = reinterpret_cast<const unsigned char*>(iv.constData());
        auto* o = reinterpret_cast<unsigned char*>(out.data());
        const bool ok = EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1
            && EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, crypto::NONCE_SIZE, nullptr) == 1
            && EVP_EncryptInit_ex(ctx, nullptr, nullptr, k, n) == 1
            && EVP_EncryptUpdate(ctx, o, &len, reinterpret_cast<const unsigned char*>(text.constData()), text.size())
                == 1
            && EVP_EncryptFinal_ex(ctx, o + len, &tail) == 1
            && EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, 16, tag) == 1;
        EVP_CIPHER_CTX_free(ctx);
        if (!ok)
            say(QStringLiteral("AES-GCM failed"));
    });
}

// A document of 100,000 under a password, as Open and Save meet it. Open
// should cost the plain file's Open and the key derivation, Save the plain
// Save, the key derivation and AES-GCM over the text; every figure comes
// from the same rounds, taken in turn, so that a loaded machine weighs on
// ours and the reference alike.
void casePassword(Ctx& ctx)
{
    const Fixture& f = ctx.byLabel(QStringLiteral("100000 issues"));
    const Document d = readLikeOpen(f.path);
    const QString password = QStringLiteral("bench 암호");
    const QByteArray text = files::writeProjectJson(d);
    const QString sealedPath = ctx.dir.filePath(QStringLiteral("sealed.json"));
    const QString plainTarget = ctx.dir.filePath(QStringLiteral("saved-plain.json"));
    {
        crypto::SessionKey key(password);
        (void)files::saveProjectRecorded(sealedPath, d, &key);
    }
    files::PasswordPrompt prompt;
    prompt.ask = [&password] { return std::optional<QString>(password); };
    const QByteArray salt(crypto::SALT_SIZE, '\x11');

    std::vector<double> open, plainOpen, derive, save, plainSave, gcm;
    const int rounds = qMax(3, qEnvironmentVariableIntValue("BENCH_ROUNDS"));
    bool opens = true;
    for (int i = 0; i < rounds; ++i) {
        {
            std::optional<files::LoadedProject> loaded; // freed after the clock stops
            files::FileIdentity identity;
            open.push_back(timed([&] { loaded = files::loadProjectFile(sealedPath, &identity, prompt); }));
            opens = opens && loaded && loaded->encrypted && loaded->issues.size() == d.size();
        }
        {
            Document parsed;
            plainOpen.push_back(timed([&] { parsed = readLikeOpen(f.path); }));
        }
        derive.push_back(timed([&] { (void)crypto::_derive_key(password, salt); }));
        const QString target = ctx.dir.filePath(QStringLiteral("saved-sealed.json"));
        save.push_back(timed([&] {
            // As Save does it for a new password: the key is derived, then the text sealed.
            crypto::SessionKey key(password);
            (void)files::saveProjectRecorded(target, d, &key);
        }));
        plainSave.push_back(timed([&] { files::saveProject(plainTarget, d); }));
        gcm.push_back(aesGcmAlone(text));
        if (i == 0) {
            QFile written(target);
            opens = opens && written.open(QIODevice::ReadOnly)
                && crypto::decryptB64ToUtf8(written.readAll(), password) == text;
        }
    }
    const double o = bench::median(open), po = bench::median(plainOpen), k = bench::median(derive);
    row(QStringLiteral("open 100000 issues under a password"), ms(o),
        QStringLiteral("%1 = plain Open %2 + key derivation %3").arg(ms(po + k), ms(po), ms(k)), o / (po + k),
        QStringLiteral("ratio <= 1.10"), o <= (po + k) * 1.1,
        opens ? QStringLiteral("(%1 rounds, medians)").arg(rounds) : QStringLiteral("(DOES NOT OPEN)"));
    const double s = bench::median(save), ps = bench::median(plainSave), g = bench::median(gcm);
    row(QStringLiteral("save 100000 issues under a password (new key)"), ms(s),
        QStringLiteral("%1 = plain Save %2 + key derivation %3 + AES-GCM %4").arg(ms(ps + k + g), ms(ps), ms(k), ms(g)),
        s / (ps + k + g), QStringLiteral("ratio <= 1.10"), s <= (ps + k + g) * 1.1);
}

// A recovery copy at 100,000: the snapshot the window thread takes, and the
// worker's encode and write beside Save's.
void caseRecovery(Ctx& ctx)
{
    const Fixture& f = ctx.byLabel(QStringLiteral("100000 issues"));
    const Document d = readLikeOpen(f.path);
    std::vector<double> copies, work, save;
    const QString copyPath = ctx.dir.filePath(QStringLiteral("copy.recovery"));
    const QString target = ctx.dir.filePath(QStringLiteral("saved2.json"));
    for (int i = 0; i < 7; ++i) {
        Document snapshot;
        copies.push_back(timed([&] { snapshot = d; }));
        work.push_back(timed([&] {
            // As the window's recovery session hands a plain document to the writer thread.
            recovery::Header h;
            h.saved = QDateTime::currentDateTimeUtc();
            const auto payload
                = [&snapshot](const recovery::Sink& sink) { return files::writeProjectJson(sink, snapshot); };
            try {
                recovery::writeCopy(copyPath, h, payload);
            } catch (const TracedError& e) {
                say(QStringLiteral("recovery copy failed: ") + e.message());
            }
        }));
        save.push_back(timed([&] { files::saveProject(target, d); }));
    }
    row(QStringLiteral("recovery snapshot of 100000 issues (window thread)"), ms(bench::median(copies)),
        QStringLiteral("-"), 0, QStringLiteral("< 5 ms"), bench::median(copies) < 5);
    row(QStringLiteral("recovery encode+write of 100000 issues (worker)"), ms(bench::median(work)),
        ms(bench::median(save)) + QStringLiteral(" Save"),
        bench::median(save) > 0 ? bench::median(work) / bench::median(save) : 0,
        QStringLiteral("<= Save (ratio <= 1.10 for noise)"), bench::median(work) <= bench::median(save) * 1.1);
}

// ---- peak memory in child processes ------------------------------------------

// Answers the open dialog with one path, every box with its first button.
class PathPrompter : public bench::YesPrompter {
public:
    QString path;
    QString file(const FileDialogSpec&) override { return path; }
};

void settle(QWidget* w)
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    w->repaint();
}

// The child's side: "empty" shows an empty window; "opensave" also opens the
// file through File > Open and saves it through File > Save.
int memoryChild(const QString& kind, const QString& path)
{
    PathPrompter prompter;
    prompter.path = path;
    auto w = std::make_unique<MainWindow>();
    w->show();
    (void)QTest::qWaitForWindowExposed(w.get());
    settle(w.get());
    if (kind == QLatin1String("opensave")) {
        w->findChild<QAction*>(QStringLiteral("act_open"))->trigger();
        settle(w.get());
        w->findChild<QAction*>(QStringLiteral("act_save"))->trigger();
        settle(w.get());
    }
    std::printf("VmHWM %lld boxes %d\n", static_cast<long long>(bench::vmHwmKb()), prompter.others);
    return 0;
}

qint64 childPeak(const Ctx& ctx, const QString& kind, const QString& path)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("BENCH_CHILD"), kind);
    env.insert(QStringLiteral("BENCH_FILE"), path);
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(ctx.self, QStringList());
    if (!p.waitForFinished(300000))
        return -1;
    for (const QByteArray& line : p.readAllStandardOutput().split('\n'))
        if (line.startsWith("VmHWM "))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

void caseMemory(Ctx& ctx)
{
    const Fixture& f = ctx.byLabel(QStringLiteral("100000 issues"));
    // Saved over a copy, so the fixture stays as it was.
    const QString path = ctx.dir.filePath(QStringLiteral("memory.json"));
    QFile::remove(path);
    QFile::copy(f.path, path);
    const qint64 empty = childPeak(ctx, QStringLiteral("empty"), path);
    const qint64 used = childPeak(ctx, QStringLiteral("opensave"), path);
    const double above = double(used - empty) * 1024.0;
    const double ratio = above / double(f.bytes);
    row(QStringLiteral("peak memory after Open and Save of 100000 issues, above an empty window"), mb(above),
        mb(double(f.bytes)) + QStringLiteral(" file"), ratio, QStringLiteral("<= 3.00x the file"), ratio <= 3.0,
        QStringLiteral("(VmHWM: empty window %1, after Open and Save %2)").arg(mb(empty * 1024.0), mb(used * 1024.0)));
}

// About 500 MB (as many issues of the same shape as make that much, by the
// size of the 100,000): reading and parsing, against json.loads.
void caseBig(Ctx& ctx)
{
    const Fixture& hundred = ctx.byLabel(QStringLiteral("100000 issues"));
    const int count = int(500e6 / (double(hundred.bytes) / double(hundred.issues)));
    Fixture f;
    {
        const Document d = bench::realisticDocument(count);
        f = makeFixture(ctx, QStringLiteral("500 MB"), d);
    }
    readOne(f, 3);
    QFile::remove(f.path);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QString child = qEnvironmentVariable("BENCH_CHILD");
    if (!child.isEmpty())
        return memoryChild(child, qEnvironmentVariable("BENCH_FILE"));

    Ctx ctx;
    ctx.self = QCoreApplication::applicationFilePath();
    ctx.fixtures.push_back(makeFixture(ctx, QStringLiteral("20000 issues"), bench::realisticDocument(20000)));
    ctx.fixtures.push_back(makeFixture(ctx, QStringLiteral("100000 issues"), bench::realisticDocument(100000)));
    ctx.fixtures.push_back(
        makeFixture(ctx, QStringLiteral("12 MB (150 x 32000 chars)"), bench::longTextDocument(150, 32000)));

    std::vector<std::pair<QString, std::function<void(Ctx&)>>> cases {
        { QStringLiteral("read"), caseRead },
        { QStringLiteral("save"), caseSave },
        { QStringLiteral("password"), casePassword },
        { QStringLiteral("recovery"), caseRecovery },
        { QStringLiteral("memory"), caseMemory },
    };
    if (qEnvironmentVariableIntValue("BENCH_BIG"))
        cases.push_back({ QStringLiteral("big"), caseBig });
    const QString only = qEnvironmentVariable("BENCH_ONLY");
    for (const auto& [name, run] : cases)
        if (only.isEmpty() || only == name)
            run(ctx);

    say(QStringLiteral("\n| case | ours | reference | ratio | target | |\n|---|---|---|---|---|---|"));
    for (const Row& r : g_rows)
        say(QStringLiteral("| %1 | %2 | %3 | %4 | %5 | %6 |")
                .arg(r.what, r.ours, r.reference, r.ratio, r.target, r.verdict));
    return 0;
}
