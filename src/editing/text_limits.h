#pragma once
// Lengths of user texts are counted in Unicode code points, not UTF-16 units:
// an emoji is one character to the user although it takes two units, and a cut
// must never leave half of such a pair behind.
#include <QString>
#include <QValidator>

class QLineEdit;
class QTextEdit;

namespace tolvane {

// The link field, and a link cell while it is edited, hold at most this many.
inline constexpr int LIMIT_LINK = 200;
// Link and note texts are cut to this many when the link table is read back.
inline constexpr int LIMIT_STORED_TEXT = 300;

// A surrogate pair counts once, and so does a lone surrogate.
int codePointCount(const QString& text);
// The first n code points; a pair is kept whole or left out.
QString leftCodePoints(const QString& text, int n);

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

// What to take out of a text that an edit took over `limit` code points. The
// edit took `before` to `after` and left the cursor at `cursor`, the end of
// what it inserted (typed, pasted, dropped or composed): the text that was
// there stays, and the insertion keeps its first code points that fit. When
// the cursor does not end an insertion (the program replaced the whole text,
// and the cursor stands at its start), the whole text counts as inserted, so
// its first code points stay.
struct LimitCut {
    int from = 0; // UTF-16 range [from, to) to remove; empty when the text fits
    int to = 0;
    int cursor = 0; // where the cursor goes afterwards
};
LimitCut cutInsertion(const QString& before, const QString& after, int cursor, int limit);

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
