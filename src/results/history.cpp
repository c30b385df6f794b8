/*
 * Turns a history filter into SQL over the runs table and serves the result to Qt views as a flat,
 * read-only table. Changing the store, filter or sort order goes through refresh(), which drops
 * the rows held, counts the matches and fetches the first page; the view then asks for further
 * pages through fetchMore(). The same condition and ordering serve the count, the pages and the
 * CSV export, so the three agree on which runs belong. A failed read ends the fetching and leaves
 * its text in the model's error until the next refresh.
 */
#include "results/history.h"

#include <QSqlError>
#include <QSqlQuery>

#include "calrun/certificate.h"
#include "platform/csv.h"
#include "results/record.h"
#include "results/store.h"

namespace rx::results {

using calrun::Verdict;

namespace {

// readRows() picks these columns by position, 0 to 8, so a change of order here must be made there
// too. The last, approved_by, has no column of its own: it only decides how the verdict is worded.
const char* const kSelect =
    "SELECT started, certificate, model, address, technician, overall, finished, bench, approved_by FROM runs";

QString likePattern(const QString& text)
{
    // Lower case here pairs with lower() around the column in the query. The backslash has to be
    // escaped first, or the ones put before % and _ would be doubled in turn: "A_5%" becomes
    // "%a\_5\%%", matching those characters literally.
    QString escaped = text.toLower();
    escaped.replace(QLatin1String("\\"), QLatin1String("\\\\"));
    escaped.replace(QLatin1String("%"), QLatin1String("\\%"));
    escaped.replace(QLatin1String("_"), QLatin1String("\\_"));
    return QLatin1Char('%') + escaped + QLatin1Char('%');
}

QString localDayStart(const QDate& day) { return timeKey(QDateTime(day, QTime(0, 0))); }

} // namespace

// Each part adds its placeholders and its values together, so the values stand in the order of the
// question marks. Callers must bind them in that order, before any of their own.
SqlCondition historyCondition(const HistoryFilter& f)
{
    QStringList parts;
    SqlCondition c;
    if (!f.model.isEmpty()) {
        parts << QStringLiteral("model = ?");
        c.values << f.model;
    }
    // An unfinished run is kept out whatever its overall column holds, in line with verdictText(),
    // which shows such a run as unfinished.
    auto outcome = [&](Verdict v) {
        parts << QStringLiteral("finished = 1 AND overall = ?");
        c.values << verdictKey(v);
    };
    switch (f.outcome) {
    case HistoryFilter::Outcome::Any: break;
    case HistoryFilter::Outcome::Pass: outcome(Verdict::Pass); break;
    case HistoryFilter::Outcome::Fail: outcome(Verdict::Fail); break;
    case HistoryFilter::Outcome::Undecided: outcome(Verdict::Undecided); break;
    case HistoryFilter::Outcome::Unfinished: parts << QStringLiteral("finished = 0"); break;
    }
    if (f.from.isValid()) {
        parts << QStringLiteral("started >= ?");
        c.values << localDayStart(f.from);
    }
    // The last day is included by stopping before the start of the next: a filter up to the 30th
    // takes runs begun before local midnight of the 31st.
    if (f.to.isValid()) {
        parts << QStringLiteral("started < ?");
        c.values << localDayStart(f.to.addDays(1));
    }
    const QString text = f.text.trimmed();
    if (!text.isEmpty()) {
        QStringList any;
        // The column names are fixed here and can go straight into the SQL; the text typed is
        // bound, once per column, hence five equal values.
        for (const char* column : {"certificate", "technician", "bench", "model", "plan_name"}) {
            any << QStringLiteral("lower(%1) LIKE ? ESCAPE '\\'").arg(QLatin1String(column));
            c.values << likePattern(text);
        }
        // AND binds tighter than OR, so without the parentheses a match in a later column would
        // bypass the other parts of the filter.
        parts << QLatin1Char('(') + any.join(QLatin1String(" OR ")) + QLatin1Char(')');
    }
    if (!parts.isEmpty())
        c.where = QStringLiteral(" WHERE ") + parts.join(QLatin1String(" AND "));
    return c;
}

QString historyHeader(int column)
{
    switch (column) {
    case HistoryCol::Date: return QStringLiteral("日期");
    case HistoryCol::Certificate: return QStringLiteral("证书编号");
    case HistoryCol::Model: return QStringLiteral("型号");
    case HistoryCol::Address: return QStringLiteral("地址");
    case HistoryCol::Technician: return QStringLiteral("检验员");
    case HistoryCol::Verdict: return QStringLiteral("结论");
    case HistoryCol::Bench: return QStringLiteral("测试台");
    default: return {};
    }
}

QString verdictText(calrun::Verdict overall, bool finished, bool approved)
{
    if (!finished)
        return QStringLiteral("未完成");
    return approved ? calrun::verdictText(overall) : calrun::verdictText(overall) + QStringLiteral("（待批准）");
}

// A query that fails gives an empty list, the same as a store without runs.
QStringList historyModels(Store& store)
{
    QStringList models;
    QSqlQuery q(store.db());
    q.exec(QStringLiteral("SELECT DISTINCT model FROM runs WHERE model IS NOT NULL ORDER BY model"));
    while (q.next())
        models << q.value(0).toString();
    return models;
}

HistoryModel::HistoryModel(QObject* parent) : QAbstractTableModel(parent) {}

// The model keeps the bare pointer and does not own the store, which must outlive its use here:
// later fetches and exports read through it.
void HistoryModel::setStore(Store* store)
{
    m_store = store;
    refresh();
}

void HistoryModel::setFilter(const HistoryFilter& filter)
{
    m_filter = filter;
    refresh();
}

void HistoryModel::sort(int column, Qt::SortOrder order)
{
    // Qt passes -1 to ask for no sorting; that and other columns out of range keep the present
    // order. orderBy() relies on this check, having no default case.
    if (column < 0 || column >= HistoryCol::Count)
        return;
    m_sortColumn = column;
    m_sortOrder = order;
    refresh();
}

QString HistoryModel::orderBy() const
{
    const char* dir = m_sortOrder == Qt::AscendingOrder ? " ASC" : " DESC";
    QString key;
    switch (m_sortColumn) {
    case HistoryCol::Date: key = QStringLiteral("started"); break;
    case HistoryCol::Certificate: key = QStringLiteral("certificate"); break;
    case HistoryCol::Model: key = QStringLiteral("model"); break;
    case HistoryCol::Address: key = QStringLiteral("address"); break;
    case HistoryCol::Technician: key = QStringLiteral("technician"); break;
    // In SQL a direction applies to one term only, so it is repeated for finished. Descending
    // gives "finished DESC, overall DESC, certificate DESC".
    case HistoryCol::Verdict: key = QStringLiteral("finished%1, overall").arg(QLatin1String(dir)); break;
    case HistoryCol::Bench: key = QStringLiteral("bench"); break;
    }
    QString order = QStringLiteral(" ORDER BY ") + key + QLatin1String(dir);
    // Rows equal in the sort key have no fixed order from one query to the next, so LIMIT and
    // OFFSET could repeat or miss some. The certificate itself needs no second key.
    if (m_sortColumn != HistoryCol::Certificate)
        order += QStringLiteral(", certificate") + QLatin1String(dir);
    return order;
}

bool HistoryModel::readRows(int offset, int limit, std::vector<Row>* rows, QString* why) const
{
    const SqlCondition c = historyCondition(m_filter);
    QSqlQuery q(m_store->db());
    q.setForwardOnly(true);
    q.prepare(QLatin1String(kSelect) + c.where + orderBy() + QStringLiteral(" LIMIT ? OFFSET ?"));
    for (const QVariant& v : c.values)
        q.addBindValue(v);
    // LIMIT and OFFSET come last in the statement, so they are bound after the filter's values.
    q.addBindValue(limit);
    q.addBindValue(offset);
    if (!q.exec()) {
        *why = q.lastError().text();
        return false;
    }
    while (q.next()) {
        Row row;
        row[HistoryCol::Date] = QDateTime::fromString(q.value(0).toString(), Qt::ISODateWithMs)
                                    .toLocalTime()
                                    .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        row[HistoryCol::Certificate] = q.value(1).toString();
        row[HistoryCol::Model] = q.value(2).toString();
        row[HistoryCol::Address] = q.value(3).toString();
        row[HistoryCol::Technician] = q.value(4).toString();
        // A null or empty approved_by both count as not yet approved.
        row[HistoryCol::Verdict] = verdictText(verdictFromKey(q.value(5).toString()), q.value(6).toInt() != 0,
                                               !q.value(8).toString().isEmpty());
        row[HistoryCol::Bench] = q.value(7).toString();
        rows->push_back(std::move(row));
    }
    return true;
}

void HistoryModel::refresh()
{
    beginResetModel();
    m_rows.clear();
    m_pagesRead = 0;
    m_total = 0;
    m_error.clear();
    // Without a store the model counts as at its end, so nothing below or in fetchMore() touches
    // the null pointer.
    m_atEnd = m_store == nullptr;
    if (m_store) {
        const SqlCondition c = historyCondition(m_filter);
        QSqlQuery q(m_store->db());
        q.prepare(QStringLiteral("SELECT count(*) FROM runs") + c.where);
        for (const QVariant& v : c.values)
            q.addBindValue(v);
        if (q.exec() && q.next()) {
            m_total = q.value(0).toInt();
        } else {
            m_error = q.lastError().text();
            m_atEnd = true;
        }
    }
    // The reset has to be closed before fetchMore(), which announces its rows as an insertion of
    // its own.
    endResetModel();
    if (!m_atEnd)
        fetchMore({});
}

bool HistoryModel::canFetchMore(const QModelIndex& parent) const { return !parent.isValid() && !m_atEnd; }

void HistoryModel::fetchMore(const QModelIndex& parent)
{
    if (parent.isValid() || m_atEnd)
        return;
    std::vector<Row> page;
    // The number of rows held is the next offset. On failure the rows already shown stay, and
    // marking the end keeps the view from asking again.
    if (!readRows(int(m_rows.size()), kPage, &page, &m_error)) {
        m_atEnd = true;
        return;
    }
    ++m_pagesRead;
    // A short page is the last. With 450 runs the pages hold 200, 200 and 50; with 400, a third,
    // empty read finds the end, and returns before announcing an insertion of no rows.
    m_atEnd = int(page.size()) < kPage;
    if (page.empty())
        return;
    beginInsertRows({}, int(m_rows.size()), int(m_rows.size() + page.size()) - 1);
    for (Row& r : page)
        m_rows.push_back(std::move(r));
    endInsertRows();
}

QString HistoryModel::certificate(int row) const
{
    return row >= 0 && size_t(row) < m_rows.size() ? m_rows[size_t(row)][HistoryCol::Certificate] : QString();
}

int HistoryModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

int HistoryModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : HistoryCol::Count; }

QVariant HistoryModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || size_t(index.row()) >= m_rows.size())
        return {};
    const Row& row = m_rows[size_t(index.row())];
    if (role == Qt::DisplayRole)
        return row[size_t(index.column())];
    // Any cell of a row gives its certificate number under this role, so a caller need not know
    // the column.
    if (role == CertificateRole)
        return row[HistoryCol::Certificate];
    if (role == Qt::TextAlignmentRole && index.column() == HistoryCol::Address)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant HistoryModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return historyHeader(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

// Pages through the store afresh, leaving the rows and error of the model as they are. On failure,
// what was already written stays in the device.
bool HistoryModel::exportCsv(QIODevice& out, QString* why) const
{
    if (!m_store) {
        *why = QStringLiteral("没有可用的结果存储");
        return false;
    }
    auto line = [](const Row& fields) { return csvLine(QStringList(fields.begin(), fields.end())).toUtf8(); };
    Row header;
    for (int c = 0; c < HistoryCol::Count; ++c)
        header[size_t(c)] = historyHeader(c);
    if (out.write(kUtf8Bom) < 0 || out.write(line(header)) < 0) {
        *why = out.errorString();
        return false;
    }
    for (int offset = 0;; offset += kPage) {
        std::vector<Row> page;
        if (!readRows(offset, kPage, &page, why))
            return false;
        for (const Row& r : page)
            if (out.write(line(r)) < 0) {
                *why = out.errorString();
                return false;
            }
        // Ends as fetchMore() does: a full page may have more behind it, so an exact multiple of
        // the page size costs one empty read.
        if (int(page.size()) < kPage)
            return true;
    }
}

} // namespace rx::results
