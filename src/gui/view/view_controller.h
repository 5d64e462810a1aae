#pragma once
// The view: the issue table itself and how it shows the document (full or
// compact view, font size), and the language of every caption.
#include "core/files/project_document.h"

#include <QObject>
#include <vector>

class QAction;
class QMainWindow;
class QMenu;
class QPushButton;

namespace tolvane {

class IssueTableView;

class ViewController : public QObject {
    Q_OBJECT

public:
    ViewController(const ProjectDocument* document, QMainWindow* window);

    void set_full_view();
    void set_compact_view();
    void _bump_app_font(int step);
    void set_language(const QString& code = QStringLiteral("ko"));

    bool isCompact() const { return compact; }
    // The issue table's column widths, left to right, as the user left them
    // (empty while they follow the window); widths from an earlier run.
    std::vector<int> column_widths() const;
    void setColumnWidths(const std::vector<int>& widths);
    const QString& currentLanguage() const { return current_lang; }

    IssueTableView* table() const { return m_table; }
    QMenu* languageMenu() const { return lang_menu; }
    QAction* fullViewAction() const { return act_full; }
    QAction* compactViewAction() const { return act_compact; }
    QList<QAction*> viewActions() const { return { act_full, act_compact }; }
    QPushButton* fontUpButton() const { return btn_font_up; }
    QPushButton* fontDownButton() const { return btn_font_down; }

signals:
    // After a switch; the controllers with captions of their own follow.
    void languageChanged(const QString& code);

private:
    void fillLanguageMenu(const QString& current);
    void _apply_headers(const QString& code);
    // Until the user sets widths, the columns share the table's width.
    void applyColumnShares();
    void updateFontButtons();
    bool eventFilter(QObject* watched, QEvent* event) override;

    QMainWindow* m_window;
    IssueTableView* m_table;
    QObject* m_viewport = nullptr; // the table's viewport, whose size the columns share
    bool compact = false;
    bool m_userWidths = false; // the user (or the last run) set the widths
    bool m_sharing = false; // the widths are being set by share
    int m_sharedWidth = -1; // the width the shares were last worked out for
    bool m_sharedCompact = false;
    QString current_lang = QStringLiteral("ko");
    QMenu* lang_menu;
    QAction* act_full;
    QAction* act_compact;
    QPushButton* btn_font_up;
    QPushButton* btn_font_down;
};

} // namespace tolvane
