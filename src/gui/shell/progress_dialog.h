#pragma once
// The progress window of long work that runs on while it is shown (an Open
// of a large file): what runs, a bar with its percentage, and a button that
// stops it. It blocks the rest of the program's windows, so that nothing
// else runs over the work, but not the work itself.
#include "gui/shell/prompts.h"

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;

namespace tolvane {

class ProgressDialog : public QDialog, public ProgressWindow {
    Q_OBJECT
public:
    explicit ProgressDialog(const ProgressSpec& spec);

    void setProgress(qint64 done, qint64 total, const QString& stage) override;

protected:
    // Escape and the close button cancel as the button does.
    void reject() override;

private:
    std::function<void()> m_cancel;
    QLabel* m_stage;
    QProgressBar* m_bar;
    QPushButton* m_button;
};

} // namespace tolvane
