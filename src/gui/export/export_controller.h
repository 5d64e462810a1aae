#pragma once
// Export: TXT, CSV, the HTML page and the print preview of the issues the
// table shows, in the order it shows them.
#include "core/files/project_document.h"

#include <QObject>

class QAction;
class QMainWindow;

namespace tolvane {

class IssueTableModel;

class ExportController : public QObject {
    Q_OBJECT

public:
    // shown: the table's model, read for its display order only.
    ExportController(const ProjectDocument* document, const IssueTableModel* shown, QMainWindow* window);

    void export_txt();
    void export_csv();
    void export_html_ori();
    void export_html();

    // For the File menu's export submenu, in this order, then the print preview.
    QList<QAction*> exportActions() const;
    QAction* printAction() const { return act_print; }

private:
    const ProjectDocument* m_doc;
    // The positions to write, top to bottom as the table shows them.
    std::vector<int> exportOrder() const;

    const IssueTableModel* m_shown;
    QMainWindow* m_window;
    QAction* act_export_txt;
    QAction* act_export_csv;
    QAction* act_export_html;
    QAction* act_print;
};

} // namespace tolvane
