#pragma once
// What can go wrong while a project file is read, decrypted or written. Open's
// error box tells these apart by type, so each kind of damage gets its own
// reason.
#include "core/shell/failure.h"

namespace tolvane {

// The file to open does not exist.
class FileNotFoundError : public TracedError {
public:
    using TracedError::TracedError;
};

// The file exists but may not be read (permissions, or another program holds it).
class FileAccessError : public TracedError {
public:
    using TracedError::TracedError;
};

// The path names something that is not a regular file: a device, a FIFO or
// a socket, whose reading would block or never end.
class NotRegularFileError : public TracedError {
public:
    using TracedError::TracedError;
};

// The path names a folder where a file was expected.
class IsFolderError : public NotRegularFileError {
public:
    using NotRegularFileError::NotRegularFileError;
};

// The path names a symbolic link where Save would replace a file: writing
// there would replace or rewrite whatever the link points to.
class SymlinkError : public NotRegularFileError {
public:
    using NotRegularFileError::NotRegularFileError;
};

// The file is larger than the program can hold: beyond what one byte array
// takes, or than the memory left.
class FileTooLargeError : public TracedError {
public:
    using TracedError::TracedError;
};

// A recovery copy is not whole: cut short, altered, or not a copy at all.
class DamagedCopyError : public TracedError {
public:
    using TracedError::TracedError;
};

// A file could not be written whole; the previous file is untouched.
class WriteError : public TracedError {
public:
    using TracedError::TracedError;
};

// The file at the path is no longer the version a write expected to replace
// (another program wrote, removed or made it meanwhile); nothing was written.
class FileChangedError : public WriteError {
public:
    using WriteError::WriteError;
};

// The bytes are not valid UTF-8.
class EncodingError : public TracedError {
public:
    EncodingError(const QString& message, qsizetype byteOffset)
        : TracedError(message)
        , m_byteOffset(byteOffset)
    {
    }
    qsizetype byteOffset() const { return m_byteOffset; }

private:
    qsizetype m_byteOffset;
};

// The text is not standard JSON. The position counts characters (code
// points) from the start of the text; line and column start at 1.
class JsonSyntaxError : public TracedError {
public:
    JsonSyntaxError(const QString& message, qsizetype position, qsizetype line, qsizetype column)
        : TracedError(message)
        , m_position(position)
        , m_line(line)
        , m_column(column)
    {
    }
    qsizetype position() const { return m_position; }
    qsizetype line() const { return m_line; }
    qsizetype column() const { return m_column; }

private:
    qsizetype m_position;
    qsizetype m_line;
    qsizetype m_column;
};

// Arrays and objects nest deeper than the reader allows.
class NestingTooDeepError : public TracedError {
public:
    using TracedError::TracedError;
};

// Valid JSON, but not the shape of a document.
class StructureError : public TracedError {
public:
    using TracedError::TracedError;
};

// The cryptography library or the random source failed.
class CryptoError : public TracedError {
public:
    using TracedError::TracedError;
};

// An encrypted text could not be opened: wrong password, damaged or short
// data, bad Base64 or a plaintext that is not UTF-8. These cannot be told
// apart on purpose.
class DecryptError : public CryptoError {
public:
    using CryptoError::CryptoError;
};

} // namespace tolvane
