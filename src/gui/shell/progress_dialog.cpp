/*
 * Shows the state of running work and passes a wish to stop on to it. The constructor shows the
 * window and returns at once, so the caller goes on working and reports through setProgress.
 * Cancelling calls the callback from the spec but does not close the window; it goes when its
 * owner destroys it.
 */
#include "gui/shell/progress_dialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace tolvane {

ProgressDialog::ProgressDialog(const ProgressSpec& spec)
    : QDialog(spec.parent)
    , m_cancel(spec.cancel)
    , m_stage(new QLabel(this))
    , m_bar(new QProgressBar(this))
    , m_button(new QPushButton(spec.cancelText, this))
{
    setObjectName(QStringLiteral("progress_dialog"));
    setWindowTitle(spec.title);
    // Set before show(), since a change of modality has no effect on a window already visible.
    setWindowModality(Qt::ApplicationModal);
    auto* text = new QLabel(spec.text, this);
    text->setWordWrap(true);
    m_stage->setObjectName(QStringLiteral("progress_stage"));
    m_bar->setObjectName(QStringLiteral("progress_bar"));
    // For screen readers: what the bar measures (the texts arrive translated).
    m_bar->setAccessibleName(spec.text);
    // An equal minimum and maximum make a busy bar, shown until a total is known.
    m_bar->setRange(0, 0);
    m_bar->setTextVisible(true);
    m_button->setObjectName(QStringLiteral("progress_cancel"));
    // Keeps Return from pressing the cancel button by accident.
    m_button->setAutoDefault(false);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(m_button, QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::rejected, this, &ProgressDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text);
    layout->addWidget(m_stage);
    layout->addWidget(m_bar);
    layout->addWidget(buttons);
    setMinimumWidth(420);
    show();
}

void ProgressDialog::setProgress(qint64 done, qint64 total, const QString& stage)
{
    m_stage->setText(stage);
    if (total <= 0) {
        m_bar->setRange(0, 0);
        return;
    }
    // Per mille keeps the range inside int for any file size.
    m_bar->setRange(0, 1000);
    // 1 of 3 bytes gives 333 of 1000 on the bar and the text "33%". The bound keeps the value in
    // range if done passes the total.
    m_bar->setValue(int(qBound(qint64(0), done * 1000 / total, qint64(1000))));
    m_bar->setFormat(QStringLiteral("%1%").arg(double(done) * 100 / double(total), 0, 'f', 0));
}

// QDialog::reject is left out on purpose of the flow: the window stays until the work has ended.
// Escape still arrives here after the button is disabled, so m_cancel must bear being called more
// than once.
void ProgressDialog::reject()
{
    m_button->setEnabled(false);
    if (m_cancel)
        m_cancel();
}

} // namespace tolvane
