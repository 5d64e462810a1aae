#pragma once
// Export: TXT, CSV, the HTML page and the print preview, of the search result
// while one is shown and of the whole document otherwise.
#include "core/files/project_document.h"

#include <QObject>

class QAction;
class QMainWindow;

namespace tolvane {

class SearchController;

class ExportController : public QObject {
    Q_OBJECT

public:
    ExportController(const ProjectDocument* document, const SearchController* search, QMainWindow* window);

    void export_txt();
    void export_csv();
    void export_html_ori();
    void export_html();

    // For the File menu's export submenu, in this order, then the print preview.
    QList<QAction*> exportActions() const;
    QAction* printAction() const { return act_print; }

private:
    const ProjectDocument* m_doc;
    const SearchController* m_search;
    QMainWindow* m_window;
    QAction* act_export_txt;
    QAction* act_export_csv;
    QAction* act_export_html;
    QAction* act_print;
};

} // namespace tolvane
