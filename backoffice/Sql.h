#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

namespace kx::backoffice::sql {

// Thin throwing layer over Qt SQL: every failure becomes a kx::Exception with the driver's text.
QSqlQuery prepare(const QSqlDatabase& db, const QString& statement);
void exec(QSqlQuery& query);
void execDirect(const QSqlDatabase& db, const QString& statement);
[[noreturn]] void fail(const QString& what, const QString& driverText);
// A text to bind: Qt binds a null QString as NULL, but the schema stores empty text.
inline QString text(const QString& s) { return s.isNull() ? QStringLiteral("") : s; }

// Rolls back unless committed. Opened while another is open on the same connection, it joins
// that one: only the outermost commits or rolls back.
class Transaction {
public:
    explicit Transaction(const QSqlDatabase& db);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit();

private:
    QSqlDatabase db_;
    bool open_ = false;
};

} // namespace kx::backoffice::sql
