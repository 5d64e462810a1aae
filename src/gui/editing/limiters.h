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
class CodePointLimiter : public QValidator {
    Q_OBJECT

public:
    CodePointLimiter(QLineEdit* edit, int limit);
    int limit() const { return m_limit; }
    State validate(QString& input, int& pos) const override;

signals:
    // The text after the limit, once for every change that left a different text.
    void textChanged(const QString& text);

private:
    void onEditTextChanged(const QString& text);

    QLineEdit* m_edit;
    int m_limit;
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
