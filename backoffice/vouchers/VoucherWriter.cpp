/*
 * Checks vouchers and inserts them with their lines inside one write transaction. The constructor
 * opens the transaction and fixes the first free id; add() checks a voucher against cached facts
 * about its ledger set and then queues its values in two flat lists. The lists are written in
 * batches once either holds a full statement's worth, and commit() writes the remainder and closes
 * the writer to further vouchers. A voucher's checks all come before its first queued value, so a
 * rejected one leaves nothing behind in the queues.
 */
#include "backoffice/vouchers/VoucherWriter.h"

#include "backoffice/contract/TextRules.h"
#include "backoffice/sql/Sql.h"
#include "backoffice/sql/SqlDatabase.h"
#include "platform/core/base/Exception.h"

namespace kx::backoffice {
namespace {

// These counts, the column lists below and the order in which add() queues values have to agree:
// flushRows cuts the flat lists by count and binds by position.
constexpr int voucherColumns = 7;
constexpr int lineColumns = 9;
// Qt's SQLite driver looks every parameter up by position in a list, so a statement's cost
// grows with the square of its parameters: a few rows a statement is the sweet spot.
constexpr int rowsPerStatement = 16;

const QString voucherColumnList =
    QStringLiteral("v_id, l_id, v_number, v_date, v_type, preparer, reviewer");
const QString lineColumnList = QStringLiteral(
    "v_id, line_no, account_code, description, dc, amount, currency, foreign_amount, rate");

// Three columns and two rows give VALUES (?, ?, ?), (?, ?, ?), with the placeholders in the same
// order as the queued values.
QString insertStatement(const QString& table, const QString& columns, int columnCount, int rows)
{
    QString row = QStringLiteral("(");
    for (int c = 0; c < columnCount; ++c)
        row += c ? QStringLiteral(", ?") : QStringLiteral("?");
    row += u')';
    QString text = QStringLiteral("INSERT INTO %1 (%2) VALUES ").arg(table, columns);
    for (int r = 0; r < rows; ++r) {
        if (r)
            text += QStringLiteral(", ");
        text += row;
    }
    return text;
}

// Vouchers take their ids after the highest stored one: two writers at once on PostgreSQL
// would both take the same. A transaction-scoped advisory lock makes them take turns (SQLite's
// write transaction already excludes other writers).
void lockVoucherNumbering(const QSqlDatabase& db)
{
    if (db.driverName() != QLatin1String("QPSQL"))
        return;
    constexpr int voucherLockSpace = 0x6B787663; // "kxvc": keeps clear of the mapping's locks
    // PostgreSQL holds this lock until the transaction ends, so it has to be taken inside one; a
    // second writer waits here.
    QSqlQuery lock = sql::prepare(db, QStringLiteral("SELECT pg_advisory_xact_lock(CAST(? AS integer), 0)"));
    lock.addBindValue(voucherLockSpace);
    sql::exec(lock);
}

} // namespace

// The order matters: transaction, lock, then the highest id. Read before the lock, the id could be
// one that another writer is about to use.
VoucherWriter::VoucherWriter(Database& db) : db_(db)
{
    const QSqlDatabase& conn = SqlDatabase::of(db_).connection();
    transaction_ = std::make_unique<sql::Transaction>(conn, sql::Transaction::Intent::Write);
    lockVoucherNumbering(conn);
    // MAX over an empty table is NULL, which COALESCE turns into 0, so the first id is 1.
    QSqlQuery q = sql::prepare(conn, QStringLiteral("SELECT COALESCE(MAX(v_id), 0) + 1 FROM vouchers"));
    sql::exec(q);
    q.next();
    nextId_ = q.value(0).toInt();
}

// Defined here because the header only declares sql::Transaction, and unique_ptr needs the
// complete type to destroy it.
VoucherWriter::~VoucherWriter() = default;

// Loads a ledger set's facts on first use and keeps them for the writer's life. QHash may move its
// entries when another ledger set is inserted, so don't hold the reference across a call for a
// different one.
VoucherWriter::LedgerInfo& VoucherWriter::ledger(int ledgerSetId)
{
    auto it = ledgers_.find(ledgerSetId);
    if (it != ledgers_.end())
        return *it;
    const QSqlDatabase& conn = SqlDatabase::of(db_).connection();
    QSqlQuery exists = sql::prepare(conn, QStringLiteral("SELECT 1 FROM ledger_sets WHERE l_id = ?"));
    exists.addBindValue(ledgerSetId);
    sql::exec(exists);
    if (!exists.next())
        throw Exception(QStringLiteral("账套[%1]不存在").arg(ledgerSetId));
    LedgerInfo info;
    QSqlQuery accounts = sql::prepare(conn, QStringLiteral("SELECT code FROM accounts WHERE l_id = ?"));
    accounts.addBindValue(ledgerSetId);
    sql::exec(accounts);
    while (accounts.next())
        info.accounts.insert(accounts.value(0).toString());
    QSqlQuery maxNumber = sql::prepare(conn, QStringLiteral("SELECT COALESCE(MAX(v_number), 0) FROM vouchers WHERE l_id = ?"));
    maxNumber.addBindValue(ledgerSetId);
    sql::exec(maxNumber);
    maxNumber.next();
    // maxStoredNumber stays as read here, while maxNumber rises with each voucher added.
    info.maxStoredNumber = info.maxNumber = maxNumber.value(0).toInt();
    return *ledgers_.insert(ledgerSetId, std::move(info));
}

// Reserves nothing: two calls without an add() between them return the same number. A ledger set
// without vouchers starts at 1, and an unknown one raises the exception from ledger().
int VoucherWriter::nextNumber(int ledgerSetId)
{
    return ledger(ledgerSetId).maxNumber + 1;
}

void VoucherWriter::add(const Voucher& v)
{
    if (!transaction_)
        throw Exception(QStringLiteral("凭证已提交，不能再添加"));
    LedgerInfo& info = ledger(v.ledgerSetId);
    const QString name = QStringLiteral("凭证[%1]").arg(v.number);
    if (v.number <= 0)
        throw Exception(QStringLiteral("凭证号[%1]无效").arg(v.number));
    if (!v.date.isValid() || v.date.year() < 1900 || v.date.year() > 9999)
        throw Exception(name + QStringLiteral("的日期无效"));
    // Numbers added here may still be queued, so the set is asked first. The database is asked
    // only up to the stored maximum: with 40 stored, 41 needs no query but 38 does, as it may be a
    // gap.
    bool used = info.added.contains(v.number);
    if (!used && v.number <= info.maxStoredNumber) {
        QSqlQuery q = sql::prepare(SqlDatabase::of(db_).connection(),
                                   QStringLiteral("SELECT 1 FROM vouchers WHERE l_id = ? AND v_number = ?"));
        q.addBindValue(v.ledgerSetId);
        q.addBindValue(v.number);
        sql::exec(q);
        used = q.next();
    }
    if (used)
        throw Exception(name + QStringLiteral("已存在"));
    if (v.lines.empty())
        throw Exception(name + QStringLiteral("没有分录"));
    // Texts as given, blanks included.
    const QString type = checkLength(v.type, limits::voucherType, name + QStringLiteral("的凭证类型"));
    const QString preparer = checkLength(v.preparer, limits::person, name + QStringLiteral("的制单人"));
    const QString reviewer = checkLength(v.reviewer, limits::person, name + QStringLiteral("的审核人"));

    std::int64_t debit = 0;
    std::int64_t credit = 0;
    QSet<int> lineNumbers;
    for (const VoucherLine& line : v.lines) {
        const QString where = name + QStringLiteral("第%1行").arg(line.lineNo);
        if (line.lineNo <= 0 || lineNumbers.contains(line.lineNo))
            throw Exception(where + QStringLiteral("的行号无效或重复"));
        lineNumbers.insert(line.lineNo);
        if (!info.accounts.contains(line.accountCode))
            throw Exception(where + QStringLiteral("的科目[%1]不存在").arg(line.accountCode));
        // Called for its check alone; the description is queued further down.
        checkLength(line.description, limits::description, where + QStringLiteral("的摘要"));
        requireCurrency(line.currency);
        if (line.dc != 'D' && line.dc != 'C')
            throw Exception(where + QStringLiteral("的借贷方向应为D或C"));
        if (line.rate <= 0)
            throw Exception(where + QStringLiteral("的汇率应大于0"));
        std::int64_t& side = line.dc == 'D' ? debit : credit;
        // Sums are whole hundredths, and an overflow is reported instead of wrapping into a total
        // that might seem to balance.
        if (__builtin_add_overflow(side, line.amount, &side))
            throw Exception(where + QStringLiteral("的金额超出范围"));
    }
    // Compared as integers, so no rounding can hide a difference; the division by 100.0 serves
    // only the message.
    if (debit != credit)
        throw Exception(name + QStringLiteral("借贷不平衡：借方%1，贷方%2").arg(QString::number(debit / 100.0, 'f', 2), QString::number(credit / 100.0, 'f', 2)));

    // Taken after the last check, so a rejected voucher uses up no id.
    const int id = nextId_++;
    voucherValues_ << id << v.ledgerSetId << v.number
                   << storedDate(v.date) << sql::text(type)
                   << sql::text(preparer) << sql::text(reviewer);
    for (const VoucherLine& line : v.lines) {
        lineValues_ << id << line.lineNo << line.accountCode << sql::text(line.description)
                    << QString(QChar(line.dc)) << qint64(line.amount) << line.currency.trimmed().toUpper()
                    << qint64(line.foreignAmount) << qint64(line.rate);
    }
    info.added.insert(v.number);
    info.maxNumber = std::max(info.maxNumber, v.number);
    // Either list can trigger the flush. With two lines a voucher, the eighth voucher brings 16
    // lines and writes both lists. A voucher is queued whole, so the line list may run past the
    // limit.
    if (voucherValues_.size() >= voucherColumns * rowsPerStatement || lineValues_.size() >= lineColumns * rowsPerStatement)
        flush();
}

void VoucherWriter::flush()
{
    // Vouchers go first because the lines refer to them by v_id.
    flushRows(voucherValues_, voucherColumns, QStringLiteral("vouchers"), voucherColumnList);
    flushRows(lineValues_, lineColumns, QStringLiteral("voucher_lines"), lineColumnList);
}

void VoucherWriter::flushRows(QVariantList& values, int columns, const QString& table,
                              const QString& columnList)
{
    const QSqlDatabase& conn = SqlDatabase::of(db_).connection();
    int offset = 0;
    const int rows = static_cast<int>(values.size()) / columns;
    while (offset < rows) {
        // 40 queued rows go out as 16, 16 and 8.
        const int n = std::min(rowsPerStatement, rows - offset);
        // The row count is part of the key because the statement's text depends on it; a table has
        // at most 16 such statements.
        const QString key = table + QString::number(n);
        auto cached = statements_.find(key);
        if (cached == statements_.end())
            cached = statements_.emplace(key, sql::prepare(conn, insertStatement(table, columnList, columns, n)));
        QSqlQuery& q = *cached;
        for (int i = 0; i < n * columns; ++i)
            q.bindValue(i, values[offset * columns + i]);
        sql::exec(q);
        offset += n;
    }
    values.clear();
}

void VoucherWriter::commit()
{
    // A second commit does nothing.
    if (!transaction_)
        return;
    flush();
    statements_.clear();
    transaction_->commit();
    // The empty pointer is what add() tests to refuse vouchers after the commit.
    transaction_.reset();
}

} // namespace kx::backoffice
