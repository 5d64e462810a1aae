#include "gui/files/open_runner.h"

#include "core/files/regular_file.h"
#include "gui/i18n/i18n.h"
#include "gui/shell/guard.h"
#include "gui/shell/prompts.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace tolvane {

namespace {

constexpr int kTickMs = 50;

struct Cancelled { };

} // namespace

// What the window's thread and the worker share. The worker posts to the
// window's thread only while `abandoned` is false, under the mutex, so
// nothing reaches a window thread that stopped waiting (or an application
// that ended).
struct WorkJob {
    std::mutex mutex;
    std::condition_variable answered;
    bool abandoned = false;
    std::atomic<bool> cancelled { false };
    std::atomic<bool> workerDone { false };
    std::atomic<qint64> done { 0 };
    std::atomic<qint64> total { -1 };
    std::atomic<bool> parsing { false };
    // Past the last point where a cancel stops the work (a file is being put
    // in place): the cancel button waits for the end instead.
    std::atomic<bool> committing { false };
    // The worker's, under the mutex.
    WorkOutcome::Kind end = WorkOutcome::Kind::Failed;
    std::exception_ptr failure;

    // The window's thread only.
    bool finished = false;
    bool inPrompt = false;
    QString busyStage; // what the progress window says once nothing more is read
    QEventLoop* loop = nullptr;
    std::function<void()> beforePrompt, afterPrompt;
};

namespace {

WorkJob* g_running = nullptr;

// A cancel that is not forced leaves a job alone once it is putting its
// file in place: that takes a moment, and a half-finished step would be worse.
void cancel(WorkJob& job, bool forced = false)
{
    if (job.committing && !forced)
        return;
    {
        const std::lock_guard<std::mutex> lock(job.mutex);
        job.cancelled = true;
        job.abandoned = true;
    }
    job.answered.notify_all();
    if (job.loop)
        job.loop->quit();
}

// Workers of cancelled Opens run on to their end (a parse cannot stop half
// way); they are joined before the program's statics go.
struct Leftovers {
    std::vector<std::pair<std::thread, std::shared_ptr<WorkJob>>> workers;
    ~Leftovers() { joinAll(false); }
    void joinAll(bool onlyDone)
    {
        for (auto it = workers.begin(); it != workers.end();) {
            if (onlyDone && !it->second->workerDone) {
                ++it;
                continue;
            }
            it->first.join();
            it = workers.erase(it);
        }
    }
};

Leftovers& leftovers()
{
    static Leftovers l;
    return l;
}

// Runs ask on the window's thread and waits for its answer; nothing when the
// Open was cancelled meanwhile.
template <class R>
std::optional<R> onWindowThread(const std::shared_ptr<WorkJob>& job, std::function<R()> ask, bool prompt = true)
{
    struct Answer {
        bool ready = false;
        std::optional<R> value;
    };
    auto answer = std::make_shared<Answer>();
    std::unique_lock<std::mutex> lock(job->mutex);
    if (job->abandoned)
        return std::nullopt;
    QMetaObject::invokeMethod(
        qApp,
        [job, ask, answer, prompt] {
            if (job->cancelled)
                return;
            job->inPrompt = prompt;
            if (prompt && job->beforePrompt)
                job->beforePrompt();
            std::optional<R> value;
            runGuarded([&] { value = ask(); });
            job->inPrompt = false;
            if (prompt && job->afterPrompt)
                job->afterPrompt();
            {
                const std::lock_guard<std::mutex> inner(job->mutex);
                answer->value = std::move(value);
                answer->ready = true;
            }
            job->answered.notify_all();
        },
        Qt::QueuedConnection);
    job->answered.wait(lock, [&] { return answer->ready || job->abandoned; });
    return answer->ready ? std::move(answer->value) : std::nullopt;
}

// The worker's part: the document, asking through password, and for a file
// the identity of what was read.
using Load = std::function<std::optional<files::LoadedProject>(
    const files::PasswordPrompt& password, files::FileIdentity* identity)>;

// After each piece read: the count for the progress window, the tests' step,
// and a stop once the Open was cancelled.
void step(WorkJob& job, qint64 done, qint64 total, const std::function<void(qint64, qint64)>& afterPiece)
{
    job.done = done;
    job.total = total;
    job.parsing = done >= total;
    if (afterPiece)
        afterPiece(done, total);
    if (job.cancelled)
        throw Cancelled();
}

void work(const std::shared_ptr<WorkJob>& job, const std::function<void()>& body)
{
    WorkOutcome::Kind end = WorkOutcome::Kind::Failed;
    std::exception_ptr failure;
    try {
        body();
        end = WorkOutcome::Kind::Done;
    } catch (const Cancelled&) {
        end = WorkOutcome::Kind::Cancelled;
    } catch (...) {
        failure = std::current_exception();
    }
    const std::lock_guard<std::mutex> lock(job->mutex);
    job->end = end;
    job->failure = failure;
    job->workerDone = true;
    if (!job->abandoned)
        QMetaObject::invokeMethod(
            qApp,
            [job] {
                job->finished = true;
                if (job->loop)
                    job->loop->quit();
            },
            Qt::QueuedConnection);
}

QString megabytes(qint64 bytes)
{
    return QString::number(double(bytes) / 1e6, 'f', bytes < 10'000'000 ? 1 : 0);
}

void show(ProgressWindow& window, const WorkJob& job)
{
    if (job.parsing) {
        window.setProgress(0, 0, job.busyStage);
        return;
    }
    const qint64 total = job.total;
    const qint64 done = job.done;
    window.setProgress(done, total,
        i18n_fill(QStringLiteral("읽는 중: {done} / {total} MB"),
            { { QStringLiteral("{done}"), megabytes(done) }, { QStringLiteral("{total}"), megabytes(total) } }));
}

} // namespace

OpenRunnerHooks& open_runner_hooks()
{
    static OpenRunnerHooks hooks;
    return hooks;
}

bool open_running()
{
    return g_running != nullptr;
}

void cancel_running_open()
{
    if (g_running)
        cancel(*g_running);
}

namespace {

// Open, the making of a document of bytes in memory and any other command's
// work alike: body on the worker, the window's thread waiting here. The
// progress window says texts and job's progress.
WorkOutcome run(
    QWidget* window, const std::shared_ptr<WorkJob>& job, const WorkTexts& texts, std::function<void()> body)
{
    if (g_running) {
        WorkOutcome refused;
        refused.kind = WorkOutcome::Kind::Cancelled;
        return refused;
    }
    leftovers().joinAll(true);
    if (job->busyStage.isEmpty())
        job->busyStage = i18n_t(QStringLiteral("문서를 만드는 중…"));

    const int showProgressAfterMs = open_runner_hooks().showProgressAfterMs;
    std::thread worker([job, body = std::move(body)] { work(job, body); });

    QEventLoop loop;
    QElapsedTimer clock;
    clock.start();
    std::unique_ptr<ProgressWindow> progress;
    job->loop = &loop;
    // A prompt of the worker's replaces the progress window; the half second
    // counts again after it.
    job->beforePrompt = [&progress] { progress.reset(); };
    job->afterPrompt = [&clock] { clock.restart(); };
    g_running = job.get();

    QTimer tick;
    tick.setInterval(kTickMs);
    QObject::connect(&tick, &QTimer::timeout, guarded([&] {
        if (job->inPrompt || job->cancelled)
            return;
        if (!progress && clock.elapsed() >= showProgressAfterMs) {
            ProgressSpec spec;
            spec.parent = window;
            spec.title = texts.title;
            spec.text = texts.text;
            spec.cancelText = texts.cancelText;
            spec.cancel = [job] { cancel(*job); };
            progress = prompts().progress(spec);
            loop.quit(); // on with the user's input, which the progress window takes now
        }
        if (progress)
            show(*progress, *job);
    }));
    tick.start();
    // Until the progress window shows, the window's input waits: nothing
    // may change the document under the work.
    while (!job->finished && !job->cancelled) {
        // -1: the application is ending and runs no event loop any more.
        if (loop.exec(progress ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents) == -1)
            cancel(*job, true);
    }
    tick.stop();
    progress.reset();
    g_running = nullptr;
    job->loop = nullptr;
    job->beforePrompt = nullptr;
    job->afterPrompt = nullptr;

    WorkOutcome out;
    if (job->cancelled) {
        leftovers().workers.emplace_back(std::move(worker), job);
        out.kind = WorkOutcome::Kind::Cancelled;
        return out;
    }
    worker.join();
    out.kind = job->end;
    out.failure = job->failure;
    return out;
}

// The password prompt's calls, made on the window's thread for the worker.
files::PasswordPrompt promptOnWindowThread(const std::shared_ptr<WorkJob>& job, const files::PasswordPrompt& password)
{
    files::PasswordPrompt onWorker = password;
    if (password.ask)
        onWorker.ask = [job, ask = password.ask] {
            return onWindowThread<std::optional<QString>>(job, ask).value_or(std::nullopt);
        };
    if (password.wrong)
        onWorker.wrong = [job, wrong = password.wrong] {
            onWindowThread<bool>(job, [wrong] {
                wrong();
                return true;
            });
        };
    return onWorker;
}

// The worker's part of an Open: the document, asking through password, and
// for a file the identity of what was read.
using Load = std::function<std::optional<files::LoadedProject>(
    const files::PasswordPrompt& password, files::FileIdentity* identity)>;

OpenOutcome runLoad(QWidget* window, const std::shared_ptr<WorkJob>& job, const QString& name,
    const files::PasswordPrompt& password, Load load)
{
    WorkTexts texts;
    texts.title = i18n_t(QStringLiteral("파일 여는 중"));
    texts.text
        = i18n_fill(QStringLiteral("{filename} 파일을 여는 중입니다."), { { QStringLiteral("{filename}"), name } });
    texts.cancelText = i18n_t(QStringLiteral("열기 취소"));
    // Shared with the worker, which may run on after a cancel.
    auto result = std::make_shared<OpenOutcome>();
    const WorkOutcome ran
        = run(window, job, texts, [result, load = std::move(load), onWorker = promptOnWindowThread(job, password)] {
              result->project = load(onWorker, &result->identity);
          });
    OpenOutcome out;
    switch (ran.kind) {
    case WorkOutcome::Kind::Done:
        out = std::move(*result);
        out.kind = out.project ? OpenOutcome::Kind::Opened : OpenOutcome::Kind::GaveUp;
        break;
    case WorkOutcome::Kind::Cancelled:
        out.kind = OpenOutcome::Kind::Cancelled;
        break;
    case WorkOutcome::Kind::Failed:
        out.kind = OpenOutcome::Kind::Failed;
        out.failure = ran.failure;
        break;
    }
    return out;
}

} // namespace

OpenOutcome run_open(QWidget* window, const QString& path, const files::PasswordPrompt& password)
{
    auto job = std::make_shared<WorkJob>();
    const auto afterPiece = open_runner_hooks().afterPiece;
    return runLoad(window, job, QFileInfo(path).fileName(), password,
        [job, path, afterPiece](const files::PasswordPrompt& prompt, files::FileIdentity* identity) {
            // Parsed as it is read: once the last piece is in, the document is all but made.
            return files::load_project_file(
                path, identity, prompt, [&](qint64 done, qint64 total) { step(*job, done, total, afterPiece); });
        });
}

OpenOutcome run_load(
    QWidget* window, const QByteArray& bytes, const QString& name, const files::PasswordPrompt& password)
{
    auto job = std::make_shared<WorkJob>();
    // Nothing to read: the progress window says from the start that the document is being made.
    job->done = job->total = bytes.size();
    job->parsing = true;
    const auto afterPiece = open_runner_hooks().afterPiece;
    return runLoad(window, job, name, password,
        [job, bytes, afterPiece](const files::PasswordPrompt& prompt, files::FileIdentity*) {
            step(*job, bytes.size(), bytes.size(), afterPiece); // the bytes are one piece, read already
            return files::load_project(bytes, prompt);
        });
}

void WorkSteps::stopIfCancelled() const
{
    const auto afterPiece = open_runner_hooks().afterPiece;
    if (afterPiece)
        afterPiece(1, 1);
    if (m_job->cancelled)
        throw Cancelled();
}

void WorkSteps::finishing() const
{
    stopIfCancelled();
    // Decided on the window's thread, where the cancel button is: either the
    // work was cancelled, or from now on it is not.
    const std::optional<bool> goOn = onWindowThread<bool>(
        m_job,
        [job = m_job] {
            if (job->cancelled)
                return false;
            job->committing = true;
            return true;
        },
        false);
    if (!goOn.value_or(false))
        throw Cancelled();
}

WorkOutcome run_work(QWidget* window, const WorkTexts& texts, std::function<void(const WorkSteps&)> body)
{
    auto job = std::make_shared<WorkJob>();
    job->parsing = true;
    job->busyStage = texts.stage;
    return run(window, job, texts, [job, body = std::move(body)] { body(WorkSteps(job)); });
}

} // namespace tolvane
