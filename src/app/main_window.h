#pragma once
// The one lasting window. It lays out the widgets and builds the menus and
// the toolbar from the controllers' actions; the document and the work on it
// live in the controllers (gui/<subsystem>/) and the document object.
#include <QMainWindow>
#include <QStringList>

namespace tolvane {

class AboutActions;
class ConflictCopiesController;
class DocumentHistory;
class EditingController;
class ExportController;
class FileSession;
class ProjectDocument;
class ReloadNotice;
class SearchController;
class ViewController;

class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    MainWindow();
    ~MainWindow() override;

    // After the window is shown: the recovery copies left behind, then the
    // document named on the command line.
    void start_up(const QStringList& arguments);

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void keepPlaceOverReloads();
    void buildMenus();
    void buildToolBar();

    ProjectDocument* m_document;
    DocumentHistory* m_history;
    ViewController* m_view;
    EditingController* m_editing;
    SearchController* m_search;
    FileSession* m_files;
    ConflictCopiesController* m_conflicts;
    ReloadNotice* m_reloadNotice;
    ExportController* m_export;
    AboutActions* m_about;
};

} // namespace tolvane
