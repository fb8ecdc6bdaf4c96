#pragma once

#include "backoffice/BackOffice.h"

#include <QSqlDatabase>

#include "kxbackofficeengine_export.h"

namespace kx::backoffice {

// The one implementation of Database: a Qt SQL connection of its own name, opened and migrated
// on construction, removed on destruction. Queries and sessions on it must end before it does.
class KXBACKOFFICEENGINE_EXPORT SqlDatabase final : public Database {
public:
    explicit SqlDatabase(const ConnectionSettings& settings);
    ~SqlDatabase() override;
    SqlDatabase(const SqlDatabase&) = delete;
    SqlDatabase& operator=(const SqlDatabase&) = delete;

    bool isEmbedded() const override { return embedded_; }
    const QSqlDatabase& connection() const { return db_; }

    // The implementation behind any Database handed out by Database::open.
    static SqlDatabase& of(Database& db);

private:
    void openSqlite(const QString& path);
    void openPostgres(const QString& connectionString);

    QString name_;
    bool embedded_ = true;
    QSqlDatabase db_;
};

} // namespace kx::backoffice
