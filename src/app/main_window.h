#pragma once
// The one lasting window. It lays out the widgets and builds the menus and
// the toolbar from the controllers' actions; the document and the work on it
// live in the controllers (gui/<subsystem>/) and the document object.
#include <QList>
#include <QMainWindow>
#include <QStringList>

class QSplitter;

namespace tolvane {

class AboutActions;
class ConflictCopiesController;
class DocumentHistory;
class EditingController;
class ExportController;
class FileSession;
class ListingController;
class RecentFiles;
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
    // Before the window is shown: its place, column widths, split and recent
    // documents from the state file in folder, and kept there from now on.
    // Without it (the tests) the window starts as new and remembers nothing.
    void keepStateIn(const QString& folder);
    // Writes the state file now; false (and nothing said) when it cannot.
    bool saveState();

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void keepPlaceOverReloads();
    void buildMenus();
    void buildToolBar();
    void giveFormItsHeight();

    ProjectDocument* m_document;
    DocumentHistory* m_history;
    ViewController* m_view;
    EditingController* m_editing;
    SearchController* m_search;
    ListingController* m_listing;
    FileSession* m_files;
    ConflictCopiesController* m_conflicts;
    ReloadNotice* m_reloadNotice;
    ExportController* m_export;
    AboutActions* m_about;
    RecentFiles* m_recent;
    QSplitter* m_split;
    QString m_stateFile; // empty: nothing is remembered
    int m_formHeight = 0; // set by the user through the splitter; 0: the form's own
    QList<QWidget*> m_toolButtons; // the toolbar's own buttons, first in the Tab order
    QWidget* m_moreButton = nullptr; // the toolbar's extension button
};

} // namespace tolvane
