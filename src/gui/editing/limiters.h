#pragma once
// The form's fields held to their limits in code points (see text_limits.h).
#include "core/editing/text_limits.h"

#include <QObject>
#include <QString>
#include <QValidator>

class QLineEdit;
class QTextEdit;

namespace tolvane {

// Holds a line edit to a number of code points the way setMaxLength holds it
// to UTF-16 units: an insertion that does not fit whole is cut at its end, one
// of which nothing fits is refused (no change, no signal), and a text set by
// the program keeps its first code points. Installs itself as the line edit's
// validator; the line edit keeps Qt's generous default maximum length.
//
// A field whose text means nothing once cut (a link: a cut address is a
// broken one) refuses instead: an insertion that would pass the limit is
// refused whole and the field keeps what it had; typing stops at the limit.
class CodePointLimiter : public QValidator {
    Q_OBJECT

public:
    enum class Overflow { Cut, Refuse };

    CodePointLimiter(QLineEdit* edit, int limit, Overflow overflow = Overflow::Cut);
    int limit() const { return m_limit; }
    // Refuse only: the text the field starts with, kept whole although it may
    // be longer than the limit (a link read from a file); while it is, edits
    // may shorten it but not lengthen it.
    void adopt(const QString& text);
    State validate(QString& input, int& pos) const override;

signals:
    // The text after the limit, once for every change that left a different text.
    void textChanged(const QString& text);
    // Refuse only: an insertion of more than one character (a paste, a drop,
    // a text set by the program) was refused for its length. Queued, so that
    // a box shown for it never runs inside the field's own change.
    void refused();

private:
    void onEditTextChanged(const QString& text);
    void reportRefusal() const;

    QLineEdit* m_edit;
    int m_limit;
    Overflow m_overflow;
    QString m_last;
};

// Holds a plain-text editor to a number of code points as CodePointLimiter
// holds a line edit. It remembers the text between changes, so that an edit
// which goes over the limit loses only what it inserted. Made with the
// editor, while its text is still the one it starts with; hold() runs on
// every change of the text.
class TextEditLimiter : public QObject {
    Q_OBJECT

public:
    explicit TextEditLimiter(QTextEdit* edit);
    // The limiter made for this editor (one is made now if there is none).
    static TextEditLimiter* of(QTextEdit* edit);

    // Cuts the last change down to the limit, the cut and the change being one
    // undo step; true when it had to cut.
    bool hold(int limit);

private:
    QTextEdit* m_edit;
    QString m_last;
};

} // namespace tolvane
