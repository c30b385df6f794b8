#pragma once
#include <QAbstractTableModel>
#include <QDate>
#include <QIODevice>
#include <QString>
#include <QVariantList>
#include <array>
#include <vector>

#include "calrun/run.h"

namespace rx::results {

class Store;

// Which runs the history lists.
struct HistoryFilter {
    enum class Outcome { Any, Pass, Fail, Undecided, Unfinished };
    QString model; // exact model code; empty: any
    Outcome outcome = Outcome::Any;
    QDate from, to; // local days, both included; invalid: open
    QString text;   // in the certificate number, technician, bench, model or plan

    bool operator==(const HistoryFilter&) const = default;
};

// The WHERE clause of a filter (empty for none) and its values, in order.
struct SqlCondition {
    QString where;
    QVariantList values;
};
SqlCondition historyCondition(const HistoryFilter& filter);

// The history's columns, in order.
struct HistoryCol {
    enum : int { Date, Certificate, Model, Address, Technician, Verdict, Bench, Count };
};
QString historyHeader(int column);

// The verdict as the history shows it: an unfinished run says so, whatever its points.
// "合格", "不合格（待批准）" for a finished run whose certificate nobody has approved yet, "未完成".
QString verdictText(calrun::Verdict overall, bool finished, bool approved = true);

// The history's runs, read from the store a page at a time as the view scrolls to them,
// sorted by any column (then by certificate number, so pages do not overlap).
class HistoryModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int kPage = 200;
    static constexpr int CertificateRole = Qt::UserRole + 1;

    explicit HistoryModel(QObject* parent = nullptr);

    // The store to read (the thread's own connection); null lists nothing.
    void setStore(Store* store);
    void setFilter(const HistoryFilter& filter);
    const HistoryFilter& filter() const { return m_filter; }
    // Reads the first page again.
    void refresh();
    // All the runs the filter lets through, fetched or not.
    int total() const { return m_total; }
    int pagesRead() const { return m_pagesRead; }
    QString lastError() const { return m_error; }
    QString certificate(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    // Writes every run the filter lets through, in the model's order, as CSV (UTF-8 with a
    // byte-order mark, so spreadsheet programs read the Chinese texts), one query page at a time.
    bool exportCsv(QIODevice& out, QString* why) const;

private:
    using Row = std::array<QString, HistoryCol::Count>;
    // The rows from 'offset' on, at most 'limit'.
    bool readRows(int offset, int limit, std::vector<Row>* rows, QString* why) const;
    QString orderBy() const;

    Store* m_store = nullptr;
    HistoryFilter m_filter;
    int m_sortColumn = HistoryCol::Date;
    Qt::SortOrder m_sortOrder = Qt::DescendingOrder;
    std::vector<Row> m_rows;
    bool m_atEnd = true;
    int m_total = 0;
    int m_pagesRead = 0;
    QString m_error;
};

// The model codes the store's runs carry, in order.
QStringList historyModels(Store& store);

} // namespace rx::results
