#pragma once
// Lengths of user texts are counted in Unicode code points, not UTF-16 units:
// an emoji is one character to the user although it takes two units, and a cut
// must never leave half of such a pair behind.
#include <QString>
#include <QValidator>

class QLineEdit;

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

} // namespace tolvane
