#pragma once
// The widgets that show the issue table's texts, and the measurement that
// predicts their heights without making them.
#include "core/document/json_value.h"
#include "core/editing/text_limits.h"
#include "core/view/search_query.h"

#include <QDate>
#include <QFont>
#include <QHash>
#include <QLabel>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class QPushButton;
class QTextDocument;

namespace tolvane {

// Whether an inactive link's open button is hidden as well as disabled.
extern const bool HIDE_INACTIVE;

// Width and spacing of the open button beside a link's text.
constexpr int kOpenButtonWidth = 40;
constexpr int kOpenButtonHeight = 24;
constexpr int kLinkCellSpacing = 6;

// A borderless label whose text the mouse selects. A wrapped one breaks a word that does not
// fit on a line anywhere, so a long URL is never cut at the cell's edge.
class CellLabel : public QLabel {
    Q_OBJECT

public:
    explicit CellLabel(QWidget* parent = nullptr);
    int heightForWidth(int w) const override;
    // The text as the label shows it, when that is plain: breaking anywhere is
    // needed only while its longest word is wider than the label.
    void setShownText(const QString& text);
    // Where the shown text holds break opportunities of its own (see
    // withUrlBreaks), ascending: a copy of the selection leaves them out.
    void setInsertedBreaks(std::vector<int> at) { m_breaks = std::move(at); }
    // The selected text as the data holds it.
    QString copyableSelection() const;
    // Stretches of the shown text marked as search matches (positions in the
    // label's own text, as it lays it out); none clears them.
    void setMarks(std::vector<query::TextSpan> marks);
    const std::vector<query::TextSpan>& marks() const { return m_marks; }
    // Puts the marks into the label's text now rather than when it is next
    // painted.
    void applyMarks();

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    // The label's own copies (its menu's Copy, the X11 selection a mouse
    // selection makes) are given the text without the inserted breaks.
    void contextMenuEvent(QContextMenuEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    void applyWrapMode() const;
    void cleanCopy(int mode) const;
    std::vector<int> m_breaks;
    std::vector<query::TextSpan> m_marks;
    bool m_marksApplied = true; // nothing to put in, or put in already
    bool m_anyMarked = false; // the label's text holds marks to take out
    mutable bool m_wrapDirty = true;
    bool m_plain = false;
    QString m_longestWord;
};

// The text as a cell shows it: the text, or its first LIMIT_SHOWN_TEXT code
// points cut where a character ends (a grapheme is not split) and "…".
QString cellShownText(const QString& text, bool* cut = nullptr);

// A link as a cell shows it: a zero-width space (U+200B) after "/", "\\" and "="
// and before ".", "?", "#", "&", "-" and the like, so that a narrow column wraps a
// web address or a path where it reads on (".../issues/" then "1234") rather than
// in the middle of a word. The display's alone: the data, the exports, copies of a
// selection and what a screen reader is told keep the link as typed. inserted:
// the positions of the added spaces in the result.
QString withUrlBreaks(const QString& text, std::vector<int>* inserted = nullptr);

// The plain label of a cell. The text is shown as text, never as markup: a
// file's text could otherwise make the label load images from local paths
// (a FIFO, /dev/zero) or nest tables until the layout overflows the stack.
QLabel* makePlainLabel(const QString& text, bool wrap, QWidget* parent);
// The wrapped label of a link, broken as withUrlBreaks says.
QLabel* makeLinkLabel(const QString& link, QWidget* parent);
// What a title shows under the name: the issue's state, due date and tags.
struct TitleMarks {
    bool done = false;
    bool overdue = false; // open and due before today
    QDate due;
    QStringList tags;
    bool any() const { return done || due.isValid() || !tags.isEmpty(); }
};
TitleMarks titleMarksOf(const json::Value& issue, QDate today);
// The marks in words, for a screen reader after the title
// (", 완료, 기한 지남 2027-01-31, 태그 ui, 긴급"); empty without marks.
QString spokenTitleMarks(const TitleMarks& marks);

// The number and a full stop in bold at 110 %, then the name as text; a done
// issue's name struck through. The marks, when any, on a line of their own
// below, as text and signs, never by colour alone: "✓" done, "⚠" before an
// overdue date, the tags each after "#". Without marks the markup is the
// plain title's.
QLabel* makeTitleLabel(int number, const QString& name, QWidget* parent, const TitleMarks& marks = {});
QString titleMarkup(int number, const QString& name, const TitleMarks& marks = {});
// The open button (registered caption "열기") beside the wrapped link text.
QWidget* makeLinkCell(const QString& link, bool enabled, QWidget* parent, std::function<void(const QString&)> open);

// Marks the search matches of these normalised words in a cell's label, made
// by makePlainLabel, makeLinkLabel (also inside makeLinkCell) or
// makeTitleLabel from fieldText (and number, for a title): the positions are
// those of the text as the label shows it, cut and with its breaks.
void markCell(QWidget* cell, const QString& fieldText, const std::vector<QString>& words, int titleNumber = 0);

// Heights the labels above take at a width, from a text document set up as
// the label sets up its own; cached per text, kind, width and font.
class CellMeasurer {
public:
    enum class Kind : quint8 { Plain, PlainNoWrap, Title, Link };

    CellMeasurer();
    ~CellMeasurer();
    void setFont(const QFont& font);
    int height(Kind kind, const QString& text, int width);

private:
    struct Key {
        QString text;
        int width;
        quint8 kind;
        quint32 font;
        bool operator==(const Key& o) const
        {
            return width == o.width && kind == o.kind && font == o.font && text == o.text;
        }
    };
    friend uint qHash(const Key& k, uint seed) { return qHash(k.text, seed) ^ uint(k.width * 31 + k.kind) ^ k.font; }

    QFont m_font;
    quint32 m_fontId = 0;
    QHash<QString, quint32> m_fontIds;
    QHash<Key, int> m_cache;
    qsizetype m_copiedChars = 0;
    std::unique_ptr<QTextDocument> m_doc;
};

} // namespace tolvane
