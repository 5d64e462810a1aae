#include "gui/files/open_runner.h"

#include "core/files/regular_file.h"
#include "gui/i18n/i18n.h"
#include "gui/shell/guard.h"
#include "gui/shell/prompts.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <algorithm>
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

class RunningWork;
struct WorkJob;
// On the window's thread, once the worker of job has finished.
void workerFinished(WorkJob& job);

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
    bool inPrompt = false;
    QString busyStage; // what the progress window says once nothing more is read
    QPointer<RunningWork> owner; // gone once the work ended for the window
    std::function<void()> beforePrompt, afterPrompt;
};

namespace {

const QString kRunningWork = QStringLiteral("running_work");

// A cancel that is not forced leaves a job alone once it is putting its
// file in place: that takes a moment, and a half-finished step would be worse.
// True when the job is cancelled now.
bool cancel(WorkJob& job, bool forced = false)
{
    if (job.committing && !forced)
        return false;
    {
        const std::lock_guard<std::mutex> lock(job.mutex);
        job.cancelled = true;
        job.abandoned = true;
    }
    job.answered.notify_all();
    return true;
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
            qApp, [job] { workerFinished(*job); }, Qt::QueuedConnection);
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
        i18nFill(QStringLiteral("읽는 중: {done} / {total} MB"),
            { { QStringLiteral("{done}"), megabytes(done) }, { QStringLiteral("{total}"), megabytes(total) } }));
}

} // namespace

OpenRunnerHooks& openRunnerHooks()
{
    static OpenRunnerHooks hooks;
    return hooks;
}

// One command's work while it runs for a window: a child of the window (so
// the window knows whether work runs, and the work ends with the window),
// hearing from the worker by queued calls. The window's thread never waits
// for it.
class RunningWork : public QObject {
public:
    RunningWork(
        QWidget* window, std::shared_ptr<WorkJob> job, const WorkTexts& texts, std::function<void(WorkOutcome)> done)
        : QObject(window)
        , m_window(window)
        , m_job(std::move(job))
        , m_texts(texts)
        , m_done(std::move(done))
        , m_showAfterMs(openRunnerHooks().showProgressAfterMs)
    {
        setObjectName(kRunningWork);
        m_job->owner = this;
        // A prompt of the worker's replaces the progress window; the half
        // second counts again after it.
        m_job->beforePrompt = [this] { m_progress.reset(); };
        m_job->afterPrompt = [this] { m_clock.restart(); };
        m_clock.start();
        m_tick.setInterval(kTickMs);
        connect(&m_tick, &QTimer::timeout, this, guarded([this] { tick(); }));
        m_tick.start();
        // The application ending (the last window closed, a signal) gives the work up.
        connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { end(true); });
        // Until the progress window shows, the user's input does not reach the
        // window: nothing may change the document under the work.
        qApp->installEventFilter(this);
    }

    ~RunningWork() override
    {
        if (!m_ended)
            release(true); // the window went first: nobody hears of the work
    }

    void start(std::function<void()> body)
    {
        m_worker = std::thread([job = m_job, body = std::move(body)] { work(job, body); });
    }

    // Stops the work, as the progress window's cancel does; the outcome
    // comes from the window's event loop, not from within the button's click.
    void cancelByUser()
    {
        if (!cancel(*m_job))
            return;
        QMetaObject::invokeMethod(
            this, [this] { end(); }, Qt::QueuedConnection);
    }

    // The worker finished, or the work was cancelled: the window hears how
    // it ended, once.
    void end(bool forced = false)
    {
        if (m_ended)
            return;
        if (forced)
            cancel(*m_job, true);
        if (!m_job->workerDone && !m_job->cancelled)
            return; // a stale call: the worker has not finished yet
        WorkOutcome out = release(false);
        std::function<void(WorkOutcome)> done = std::move(m_done);
        delete this; // no work runs for the window from here on
        if (done)
            runGuarded([&] { done(std::move(out)); });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (m_progress || !isUserInput(event->type()))
            return false;
        // Input for other windows (a box a prompt of the work shows) passes.
        if (auto* widget = qobject_cast<QWidget*>(watched))
            return widget->window() == m_window;
        auto* handle = qobject_cast<QWindow*>(watched);
        return handle && handle == m_window->windowHandle();
    }

private:
    static bool isUserInput(QEvent::Type type)
    {
        switch (type) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::Drop:
            return true;
        default:
            return false;
        }
    }

    void tick()
    {
        if (m_job->inPrompt || m_job->cancelled)
            return;
        if (!m_progress && m_clock.elapsed() >= m_showAfterMs) {
            ProgressSpec spec;
            spec.parent = m_window;
            spec.title = m_texts.title;
            spec.text = m_texts.text;
            spec.cancelText = m_texts.cancelText;
            spec.cancel = [owner = QPointer<RunningWork>(this)] {
                if (owner)
                    owner->cancelByUser();
            };
            m_progress = prompts().progress(spec);
        }
        if (m_progress)
            show(*m_progress, *m_job);
    }

    // Everything the work holds of the window let go; how it ended.
    WorkOutcome release(bool forced)
    {
        m_ended = true;
        qApp->removeEventFilter(this);
        m_tick.stop();
        m_progress.reset();
        m_job->owner = nullptr;
        m_job->beforePrompt = nullptr;
        m_job->afterPrompt = nullptr;
        WorkOutcome out;
        if (forced)
            cancel(*m_job, true);
        if (m_job->cancelled) {
            // A parse cannot stop half way: its worker runs on, unseen.
            leftovers().workers.emplace_back(std::move(m_worker), m_job);
            out.kind = WorkOutcome::Kind::Cancelled;
            return out;
        }
        m_worker.join();
        out.kind = m_job->end;
        out.failure = m_job->failure;
        return out;
    }

    QWidget* const m_window;
    const std::shared_ptr<WorkJob> m_job;
    const WorkTexts m_texts;
    std::function<void(WorkOutcome)> m_done;
    const int m_showAfterMs;
    std::thread m_worker;
    QElapsedTimer m_clock;
    QTimer m_tick;
    std::unique_ptr<ProgressWindow> m_progress;
    bool m_ended = false;
};

void workerFinished(WorkJob& job)
{
    if (job.owner)
        job.owner->end();
}

namespace {

RunningWork* runningFor(const QWidget* window)
{
    return window ? window->findChild<RunningWork*>(kRunningWork, Qt::FindDirectChildrenOnly) : nullptr;
}

} // namespace

bool openRunning(const QWidget* window)
{
    return runningFor(window) != nullptr;
}

bool openRunning()
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    return std::any_of(windows.begin(), windows.end(), [](const QWidget* w) { return openRunning(w); });
}

void cancelRunningOpen(QWidget* window)
{
    if (RunningWork* running = runningFor(window))
        running->cancelByUser();
}

namespace {

// Open, the making of a document of bytes in memory and any other command's
// work alike: body on the worker, done on the window's thread once it ended.
// The progress window says texts and job's progress. False, and done never
// runs, while other work runs for the window.
bool start(QWidget* window, const std::shared_ptr<WorkJob>& job, const WorkTexts& texts, std::function<void()> body,
    std::function<void(WorkOutcome)> done)
{
    if (openRunning(window))
        return false;
    leftovers().joinAll(true);
    if (job->busyStage.isEmpty())
        job->busyStage = i18n_t(QStringLiteral("문서를 만드는 중…"));
    auto* running = new RunningWork(window, job, texts, std::move(done));
    running->start(std::move(body));
    return true;
}

// The waiting form, for the commands that still go on from where they
// asked: the window's thread waits in an event loop of its own.
WorkOutcome wait(
    QWidget* window, const std::shared_ptr<WorkJob>& job, const WorkTexts& texts, std::function<void()> body)
{
    WorkOutcome out;
    out.kind = WorkOutcome::Kind::Cancelled;
    bool ended = false;
    QEventLoop loop;
    QPointer<QEventLoop> waiting(&loop);
    if (!start(window, job, texts, std::move(body), [&out, &ended, waiting](WorkOutcome o) {
            out = std::move(o);
            ended = true;
            if (waiting)
                waiting->quit();
        }))
        return out;
    while (!ended) {
        // -1: the application is ending and runs no event loop any more.
        if (loop.exec() == -1) {
            if (RunningWork* running = runningFor(window))
                running->end(true);
            break;
        }
    }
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

WorkTexts openTexts(const QString& name)
{
    WorkTexts texts;
    texts.title = i18n_t(QStringLiteral("파일 여는 중"));
    texts.text
        = i18nFill(QStringLiteral("{filename} 파일을 여는 중입니다."), { { QStringLiteral("{filename}"), name } });
    texts.cancelText = i18n_t(QStringLiteral("열기 취소"));
    return texts;
}

// The work's outcome as an Open's; result is what the worker made.
OpenOutcome opened(const WorkOutcome& ran, OpenOutcome&& result)
{
    OpenOutcome out;
    switch (ran.kind) {
    case WorkOutcome::Kind::Done:
        out = std::move(result);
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

// An Open's work: load on the worker, asking through password on the
// window's thread; result is shared with the worker, which may run on after
// a cancel.
std::function<void()> loadBody(const std::shared_ptr<WorkJob>& job, const std::shared_ptr<OpenOutcome>& result,
    const files::PasswordPrompt& password, Load load)
{
    return [result, load = std::move(load), onWorker = promptOnWindowThread(job, password)] {
        result->project = load(onWorker, &result->identity);
    };
}

OpenOutcome runLoad(QWidget* window, const std::shared_ptr<WorkJob>& job, const QString& name,
    const files::PasswordPrompt& password, Load load)
{
    auto result = std::make_shared<OpenOutcome>();
    const WorkOutcome ran = wait(window, job, openTexts(name), loadBody(job, result, password, std::move(load)));
    return opened(ran, std::move(*result));
}

// The worker's part of an Open of the file at path.
Load fileLoad(const std::shared_ptr<WorkJob>& job, const QString& path)
{
    const auto afterPiece = openRunnerHooks().afterPiece;
    return [job, path, afterPiece](const files::PasswordPrompt& prompt, files::FileIdentity* identity) {
        // Parsed as it is read: once the last piece is in, the document is all but made.
        return files::loadProjectFile(
            path, identity, prompt, [&](qint64 done, qint64 total) { step(*job, done, total, afterPiece); });
    };
}

} // namespace

OpenOutcome runOpen(QWidget* window, const QString& path, const files::PasswordPrompt& password)
{
    auto job = std::make_shared<WorkJob>();
    return runLoad(window, job, QFileInfo(path).fileName(), password, fileLoad(job, path));
}

bool startOpen(
    QWidget* window, const QString& path, const files::PasswordPrompt& password, std::function<void(OpenOutcome)> done)
{
    auto job = std::make_shared<WorkJob>();
    auto result = std::make_shared<OpenOutcome>();
    return start(window, job, openTexts(QFileInfo(path).fileName()),
        loadBody(job, result, password, fileLoad(job, path)), [result, done = std::move(done)](WorkOutcome ran) {
            if (done)
                done(opened(ran, std::move(*result)));
        });
}

OpenOutcome run_load(
    QWidget* window, const QByteArray& bytes, const QString& name, const files::PasswordPrompt& password)
{
    auto job = std::make_shared<WorkJob>();
    // Nothing to read: the progress window says from the start that the document is being made.
    job->done = job->total = bytes.size();
    job->parsing = true;
    const auto afterPiece = openRunnerHooks().afterPiece;
    return runLoad(window, job, name, password,
        [job, bytes, afterPiece](const files::PasswordPrompt& prompt, files::FileIdentity*) {
            step(*job, bytes.size(), bytes.size(), afterPiece); // the bytes are one piece, read already
            return files::loadProject(bytes, prompt);
        });
}

void WorkSteps::stopIfCancelled() const
{
    const auto afterPiece = openRunnerHooks().afterPiece;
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

bool startWork(QWidget* window, const WorkTexts& texts, std::function<void(const WorkSteps&)> body,
    std::function<void(WorkOutcome)> done)
{
    auto job = std::make_shared<WorkJob>();
    job->parsing = true;
    job->busyStage = texts.stage;
    return start(
        window, job, texts, [job, body = std::move(body)] { body(WorkSteps(job)); }, std::move(done));
}

} // namespace tolvane
