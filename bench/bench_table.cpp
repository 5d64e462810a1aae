// Rebuilding the issue table (items, cell widgets, row measurement) for
// documents of growing size, next to a plain QTableView + QStandardItemModel
// filled with the same rows and sized with resizeRowsToContents.
#include "shell/mainwindow.h"
#include "support_bench.h"

#include <QElapsedTimer>
#include <QStandardItemModel>
#include <QTableView>
#include <QTableWidget>
#include <QHeaderView>
#include <QtTest>

using namespace tolvane;

class BenchTable : public QObject {
    Q_OBJECT

private slots:
    void rebuild_data()
    {
        QTest::addColumn<int>("count");
        if (qEnvironmentVariableIsSet("BENCH_ONLY")) {
            QTest::newRow("only") << qEnvironmentVariableIntValue("BENCH_ONLY");
            return;
        }
        QTest::newRow("100") << 100;
        QTest::newRow("1000") << 1000;
        QTest::newRow("5000") << 5000;
    }

    void rebuild()
    {
        QFETCH(int, count);
        MainWindow w;
        w.show();
        w.issues = bench::realisticDocument(count);
        QElapsedTimer t;
        t.start();
        w.update_issue_table();
        const qint64 first = t.elapsed();
        // The usual case: a rebuild that first discards the previous one.
        QCoreApplication::processEvents();
        t.restart();
        w.update_issue_table();
        const qint64 ours = t.elapsed();

        QTableView view;
        QStandardItemModel model(0, 4);
        view.setModel(&model);
        view.resize(w.table->size());
        view.horizontalHeader()->setStretchLastSection(true);
        view.setWordWrap(true);
        view.show();
        t.restart();
        for (int p = count - 1; p >= 0; --p) {
            const json::Value& issue = w.issues[size_t(p)];
            const json::Array& links = doc::issueLinks(issue);
            const int k = std::max<int>(int(links.size()), 1);
            for (int i = 0; i < k; ++i) {
                QList<QStandardItem*> row;
                row << new QStandardItem(i ? QString() : QString(QString::number(p + 1) + QStringLiteral(". ") + doc::issueName(issue)))
                    << new QStandardItem(i ? QString() : doc::issueDesc(issue))
                    << new QStandardItem(links.empty() ? QString() : doc::linkText(links[size_t(i)]))
                    << new QStandardItem(links.empty() ? QString() : doc::linkNote(links[size_t(i)]));
                model.appendRow(row);
            }
        }
        view.resizeRowsToContents();
        const qint64 plain = t.elapsed();
        qInfo("issues=%d rows=%d first build=%lld ms  rebuild=%lld ms  model/view=%lld ms  ratio=%.1f", count,
              w.table->rowCount(), first, ours, plain, plain ? double(ours) / double(plain) : 0.0);
    }
};

QTEST_MAIN(BenchTable)
#include "bench_table.moc"
