#pragma once
// The project file: reading (UTF-8, JSON, structure check) and the plain form
// that Save writes, byte for byte, plus the write that never leaves half a file.
#include "core/document/document.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <vector>

class QIODevice;

namespace tolvane::files {

// Takes the issue array out of a parsed project file: a top-level array is the
// array itself, an object gives its "issues" (none: empty document). Throws
// StructureError for any other shape.
Document checkStructure(const json::Value& root);
Document checkStructure(json::Value&& root);

// Plain project file bytes -> document: strict UTF-8, standard JSON, structure.
// Throws EncodingError, JsonSyntaxError, NestingTooDeepError or StructureError.
Document readProjectText(const QByteArray& fileBytes);
// The same for a text already decoded (e.g. decrypted).
Document readProjectJson(const QString& jsonText);

// The plain form with LF line breaks (CR LF with crlf), no final line break.
QByteArray writeProjectJson(const Document& issues, bool crlf = false);
// The same text written to a device as it is made, so that it is never held
// whole; throws WriteError with the reason when the device took less.
void writeProjectJson(QIODevice* device, const Document& issues, bool crlf);
// The same text handed to sink in pieces of about a megabyte as it is made;
// false once the sink refused one (nothing more is handed over then).
// extras: more top-level members after "issues" (a recovery copy's base and
// the form's draft), their names plain ASCII.
bool writeProjectJson(const std::function<bool(const char*, qsizetype)>& sink, const Document& issues,
    bool crlf = false, const std::vector<json::Member>& extras = {});
// Any value in the same layout (two-space indent, ": ", [] and {} for
// empties), or compact: one line, "," and ":" without blanks.
enum class JsonLayout { Pretty, Compact };
QByteArray write_json(const json::Value& value, JsonLayout layout = JsonLayout::Pretty);

// Writes all bytes to an open device; throws WriteError with the reason when
// the device takes fewer bytes than given.
void writeToDevice(QIODevice* device, const QByteArray& bytes);

// A step that writes a file's bytes to a device, throwing WriteError (or
// what else stopped it) when it could not write everything.
using DeviceWriter = std::function<void(QIODevice*)>;

// Replaces the file at path as a whole through a temporary file beside it:
// the previous file stays untouched unless every byte was written and the
// rename succeeded. Throws WriteError with the reason otherwise. Only a
// regular file is replaced, never through a link: a symbolic link there
// throws SymlinkError, a folder IsFolderError, a device, FIFO or socket
// NotRegularFileError (checked before writing and again right before the
// rename), and nothing is written.
void writeFileAtomically(const QString& path, const QByteArray& bytes);
// The same with the writing step supplied (tests make it fail part-way); what
// the step throws stops the write, a WriteError given the path in front.
void writeFileAtomically(const QString& path, const DeviceWriter& writer);
// Run once every byte is written and synced, right before the rename puts
// the new file in place: it throws to stop the write (the temporary file is
// removed, the old file stays), e.g. when the file there is no longer the
// version the caller meant to replace.
using BeforeReplace = std::function<void()>;
void writeFileAtomically(const QString& path, const DeviceWriter& writer, const BeforeReplace& beforeReplace);
// How the new file is put in place once beforeReplace passed. Another
// writer's rename can still land between that look and the rename; where
// the system has them, Absent renames only while nothing is there, and
// Displaced exchanges the two files atomically and asks isExpected about the
// file it took out of the path (by the path it now has): when that is not
// the version meant, the exchange is undone and FileChangedError thrown, so
// that no writer's version is lost to the last moment.
struct PutInPlace {
    enum class Mode { Replace, Absent, Displaced };
    Mode mode = Mode::Replace;
    std::function<bool(const QString& displaced)> isExpected;
};
void writeFileAtomically(
    const QString& path, const DeviceWriter& writer, const BeforeReplace& beforeReplace, const PutInPlace& put);

} // namespace tolvane::files
