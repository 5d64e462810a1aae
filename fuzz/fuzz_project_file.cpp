// Arbitrary bytes through Open's pipeline: strict UTF-8, JSON and the
// structure check (an encrypted text asks for a password, and none is given). Whatever is accepted must survive Save
// and Open unchanged: written again, read again, the same value, and the same bytes once more.
// The fast reader must agree with the exact one on every text it takes, and
// read in pieces with itself read whole.
#include "core/files/file_errors.h"
#include "core/files/json_fast_reader.h"
#include "core/files/json_reader.h"
#include "core/files/project_file.h"
#include "core/files/project_io.h"
#include "fuzz_support.h"

#include <cstring>

using namespace tolvane;
using fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = fuzz::bytesOf(data, size);
    // The fast reader takes only what the exact reader reads, and to the same value.
    json::Value fast;
    if (json::parseJsonFast(bytes.constData(), bytes.size(), &fast)) {
        try {
            require(json::parseJsonExact(bytes) == fast, "the fast reader's value is the exact reader's",
                QString::fromUtf8(bytes));
        } catch (const TracedError& e) {
            fuzz::fail("what the fast reader takes, the exact reader reads", e.message());
        }
    }
    // Read in pieces as Open reads a file, it takes and refuses the same, to the same value.
    {
        qsizetype at = 0;
        const json::ReadMore read = [&](char* into, qsizetype max) {
            const qsizetype n = qMin(max, bytes.size() - at);
            std::memcpy(into, bytes.constData() + at, size_t(n));
            at += n;
            return n;
        };
        json::Value streamed;
        const bool taken = json::parseJsonFastStreamed(read, &streamed, 1 + qsizetype(size % 7));
        require(taken == json::parseJsonFast(bytes.constData(), bytes.size(), &fast),
            "read in pieces, the fast reader takes the same texts", QString::fromUtf8(bytes));
        require(!taken || streamed == fast, "read in pieces, the same value", QString::fromUtf8(bytes));
    }
    Document issues;
    try {
        std::optional<files::LoadedProject> loaded = files::loadProject(bytes, files::PasswordPrompt());
        if (!loaded)
            return 0;
        issues = std::move(loaded->issues);
    } catch (const EncodingError& e) {
        require(e.byteOffset() >= 0 && e.byteOffset() < bytes.size(), "encoding error inside the input", e.message());
        return 0;
    } catch (const JsonSyntaxError& e) {
        require(e.position() >= 0 && e.position() <= bytes.size() && e.line() >= 1 && e.column() >= 1,
            "syntax error position inside the text", e.message());
        return 0;
    } catch (const NestingTooDeepError&) {
        return 0;
    } catch (const StructureError&) {
        return 0;
    }
    // Anything else escaping the reader is a fault: libFuzzer reports it.

    const QByteArray written = files::encodeProject(issues);
    Document reread;
    try {
        reread = files::loadProject(written, files::PasswordPrompt()).value().issues;
    } catch (const TracedError& e) {
        fuzz::fail("a written document reads again", e.message() + QStringLiteral("\n") + QString::fromUtf8(written));
    }
    require(reread == issues, "reading the written document gives the same value", QString::fromUtf8(written));
    require(files::encodeProject(reread) == written, "a second write gives the same bytes", QString::fromUtf8(written));
    return 0;
}
