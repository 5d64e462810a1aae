#pragma once
// The recovery copies of the document: kept up to date while it has unsaved
// changes and removed once it has none, and the question at start that
// restores or discards the copies left behind.
#include "core/files/file_identity.h"
#include "core/files/project_document.h"
#include "core/files/project_io.h"

#include <QObject>
#include <exception>
#include <functional>
#include <memory>

class QMainWindow;

namespace tolvane {

namespace recovery {
class Orphan;
class Scheduler;
struct Header;
} // namespace recovery

class RecoverySession : public QObject {
    Q_OBJECT

public:
    struct Hooks {
        std::function<files::PasswordPrompt()> passwordPrompt;
        std::function<void(const QString& path, const std::exception_ptr& failure, const QString& detail)>
            showOpenError;
        std::function<bool()> maybeSaveChanges; // the unsaved-changes prompt
        // The document's file as last read or written (null when not known),
        // for the copy; and, after a restore, the file as the copy knew it.
        std::function<files::FileIdentity()> originalIdentity;
        // Whether the document's base is what that file holds, so the copy keeps it.
        std::function<bool()> baseKnown;
        std::function<void(const std::optional<QString>& original, const files::FileIdentity& identity, bool baseKnown)>
            restored;
        // What the entry form holds that is in no document yet (none: nothing
        // typed), kept in the copy; and the same put back into the form after
        // a restore, once the copy's document is in the window.
        std::function<std::optional<json::Value>()> draft;
        std::function<void(const json::Value& draft)> restoreDraft;
    };

    RecoverySession(ProjectDocument* document, QMainWindow* window, Hooks hooks);
    // The form's draft comes from the editing side, which the window connects.
    void setDraftHooks(
        std::function<std::optional<json::Value>()> draft, std::function<void(const json::Value& draft)> restoreDraft);
    ~RecoverySession() override;

    void enable(const QString& folder);
    // Offers the copies left behind, one after another, newest first, those
    // of the document being opened (if any) before the others. True when the
    // document left in the window is the restored copy of opening.
    bool offer(const QString& opening = QString());
    recovery::Scheduler* scheduler() const { return m_scheduler.get(); }
    bool holdsKey() const { return m_scheduler && m_doc->sessionKey(); }
    // The user gave the changes up, or kept them after all (a cancelled Open).
    void discard();
    void keep();
    // Whether the window may close: true at once while a copy holds every
    // unsaved change, else the unsaved-changes prompt decides.
    bool allowsClose();

private:
    void useKey();
    bool restore(
        const std::shared_ptr<recovery::Orphan>& orphan, const recovery::Header& header, const QByteArray& payload);
    void setAsideDamaged(recovery::Orphan& orphan, const std::exception_ptr& failure);
    bool savedSince(const recovery::Header& header, const QByteArray& payload) const;
    std::optional<json::Value> draft() const { return m_hooks.draft ? m_hooks.draft() : std::nullopt; }

    ProjectDocument* m_doc;
    QMainWindow* m_window;
    Hooks m_hooks;
    std::unique_ptr<recovery::Scheduler> m_scheduler;
    const crypto::SessionKey* m_derived = nullptr; // the key last handed to the writer to derive
    bool m_secretNoted = false;
    bool m_withheld = false; // the last snapshot wanted a copy that could not be made
};

} // namespace tolvane
