// Arbitrary documents through the issue table, as Open shows them: the model,
// the row measurement and the cell labels, laid out and painted under the
// offscreen platform. The first byte picks how the rest is read: as project
// file bytes (through Open's pipeline), or as texts cut at NUL bytes and
// dealt to names, descriptions, links and notes, each repeated as a byte
// says so that texts longer than a cell shows are reached too.
//
// Properties: the model's items keep each text whole; a cell's label shows
// the text, or its bounded prefix and "…", as text and never as markup; no
// row is lower than its labels need.
#include "core/document/document.h"
#include "core/document/issue_schema.h"
#include "core/editing/text_limits.h"
#include "core/files/file_errors.h"
#include "core/files/project_document.h"
#include "core/files/project_io.h"
#include "fuzz_support.h"
#include "gui/view/cell_widgets.h"
#include "gui/view/issue_table_view.h"

#include <QApplication>
#include <QLabel>
#include <QPixmap>
#include <QTextDocument>

#include <cstdlib>
#include <memory>

using namespace tolvane;
using fuzz::require;

namespace {

QApplication* g_app = nullptr;

Document fromTexts(const uint8_t* data, size_t size)
{
    std::vector<QString> texts;
    size_t start = 0;
    for (size_t i = 0; i <= size; ++i) {
        if (i == size || data[i] == 0) {
            QString t = fuzz::textOf(data + start, i - start);
            // A leading byte repeats the text: long texts cost the fuzzer
            // nothing to find.
            if (!t.isEmpty() && t.at(0).unicode() < 32)
                t = t.mid(1).repeated(1 + int(t.at(0).unicode()) * 400);
            texts.push_back(t);
            start = i + 1;
        }
    }
    Document document;
    size_t next = 0;
    auto take = [&] { return next < texts.size() ? texts[next++] : QString(); };
    while (next < texts.size() && document.size() < 4) {
        const QString name = take();
        const QString desc = take();
        std::vector<json::Value> links;
        const int count = next < texts.size() ? int(texts[next].size() % 3) : 0;
        for (int i = 0; i < count; ++i) {
            const QString link = take();
            links.push_back(doc::makeLink(link, take(), link.size() % 2 == 0));
        }
        document.push_back(doc::makeIssue(name, desc, links));
    }
    return document;
}

// What the label shows as plain text, whatever its format.
QString shownPlainText(const QLabel* label)
{
    if (label->textFormat() == Qt::PlainText)
        return label->text();
    QTextDocument doc;
    doc.setHtml(label->text());
    return doc.toPlainText();
}

void checkLabel(const QLabel* label, const QString& expected, bool title)
{
    require(title || label->textFormat() == Qt::PlainText, "a plain cell shows its text as text");
    const QString shown = shownPlainText(label);
    if (title) {
        // Rich text turns line breaks and some blanks and controls into
        // others: compare what is visible. Markup read as markup would lose
        // its '<', '>' or '&'.
        auto visible = [](const QString& s) {
            QString out;
            for (const QChar c : s)
                if (!c.isSpace() && c.category() != QChar::Other_Control && c.category() != QChar::Other_Format
                    && c.category() != QChar::Other_NotAssigned)
                    out += c;
            return out;
        };
        require(visible(shown) == visible(expected), "the title shows the number and the name as text",
            shown.left(200) + QStringLiteral("\n---\n") + expected.left(200));
    } else {
        require(shown == expected, "the cell shows its text",
            shown.left(200) + QStringLiteral("\n---\n") + expected.left(200));
    }
}

} // namespace

// The application lives for the whole run and is never destroyed, and with
// it the font database that fontconfig fills; the offscreen platform keeps
// its screen to the end (see tests/sanitize/lsan.supp).
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n"
           "leak:libqoffscreen.so\n"
           "leak:QScreen::QScreen\n"
           "leak:QPlatformScreen::QPlatformScreen\n"
           "leak:QWindowSystemInterface::handleScreenAdded\n";
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QPA_PLATFORMTHEME", "");
    g_app = new QApplication(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    Document document;
    if (data[0] % 2 == 0) {
        try {
            std::optional<files::LoadedProject> loaded
                = files::loadProject(fuzz::bytesOf(data + 1, size - 1), files::PasswordPrompt());
            if (!loaded)
                return 0;
            document = std::move(loaded->issues);
        } catch (const TracedError&) {
            return 0; // the reader's own refusals (fuzz_project_file checks them)
        }
    } else {
        document = fromTexts(data + 1, size - 1);
    }

    ProjectDocument project;
    files::LoadedProject loaded;
    loaded.issues = std::move(document);
    project.resetTo(std::move(loaded), std::nullopt);
    const Document& issues = project.issues();
    IssueTableView view(&project);
    view.resize(200 + (data[0] % 8) * 100, 300 + (data[0] % 5) * 80);
    view.show();
    view.showIssues(std::nullopt);
    (void)view.grab(); // lays out and paints every cell in view

    int rows = 0;
    for (const json::Value& issue : issues)
        rows += std::max<int>(int(doc::issueLinks(issue).size()), 1);
    require(view.rowCount() == rows, "one row per link, at least one per issue");

    for (int row = 0; row < view.rowCount(); ++row) {
        const int position = view.issueModel()->positionOfRow(row);
        require(position >= 0 && size_t(position) < issues.size(), "every row belongs to an issue");
        const json::Value& issue = issues[size_t(position)];
        if (view.issueModel()->isFirstRow(row)) {
            const QString title = QString::number(position + 1) + QStringLiteral(". ") + doc::issueName(issue);
            require(view.cellText(row, 0) == title, "the name's item keeps the raw characters");
            require(view.cellText(row, 1) == doc::issueDesc(issue), "the description's item keeps the whole text");
        }
        int needed = IssueTableView::kMinRowHeight;
        for (int column = 0; column < 4; ++column) {
            QWidget* cell = view.cellWidget(row, column);
            if (!cell)
                continue;
            auto* label = qobject_cast<QLabel*>(cell);
            if (!label)
                label = cell->findChild<QLabel*>();
            require(label, "every cell widget has a label");
            const QString text = view.cellText(row, column);
            if (column == 0)
                checkLabel(label,
                    QString::number(position + 1) + QStringLiteral(". ") + cellShownText(doc::issueName(issue)), true);
            else if (column == int(schema::Column::Link))
                // A link is shown with its zero-width break marks.
                checkLabel(label, withUrlBreaks(cellShownText(text)), false);
            else
                checkLabel(label, cellShownText(text), false);
            const QString shown = cellShownText(text);
            require(codePointCount(shown) <= LIMIT_SHOWN_TEXT + 1, "a cell shows a bounded text");
            if (view.issueModel()->rowCountOfIssueAt(row) == 1 || column >= 2) {
                const int h = label->heightForWidth(label->width());
                needed
                    = std::max(needed, (h > 0 ? h : label->sizeHint().height()) + IssueTableView::kVerticalAllowance);
            }
        }
        if (view.cellWidget(row, 2))
            require(view.rowHeight(row) >= needed, "a row is as tall as its labels need",
                QStringLiteral("row %1: %2 < %3").arg(row).arg(view.rowHeight(row)).arg(needed));
    }
    return 0;
}
