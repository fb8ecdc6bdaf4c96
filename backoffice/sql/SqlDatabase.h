#pragma once

#include "backoffice/contract/BackOffice.h"

#include <QSqlDatabase>

#include "kxbackofficeengine_export.h"

namespace kx::backoffice {

// The one implementation of Database: a Qt SQL connection of its own name, opened (and its
// schema checked, or on Purpose::Administer created or migrated) on construction, removed on
// destruction. Queries and sessions on it must end before it does.
class KXBACKOFFICEENGINE_EXPORT SqlDatabase final : public Database {
public:
    enum class Purpose { Use,
                         Administer };
    explicit SqlDatabase(const ConnectionSettings& settings, Purpose purpose = Purpose::Use);
    ~SqlDatabase() override;
    SqlDatabase(const SqlDatabase&) = delete;
    SqlDatabase& operator=(const SqlDatabase&) = delete;

    bool isEmbedded() const override { return embedded_; }
    bool isReadOnly() const override { return readOnly_; }
    const QSqlDatabase& connection() const { return db_; }
    const ConnectionSettings& settings() const { return settings_; }

    // The implementation behind any Database handed out by Database::open.
    static SqlDatabase& of(Database& db);

    // Qt's database drivers warn on standard error in their own words (a statement they could
    // not free after the server went away, a rollback on a closed connection); a program's
    // user hears the program's words only. This keeps those warnings for the debug log:
    // QT_LOGGING_RULES (e.g. "default.warning=true") brings them back.
    static void keepDriverWarningsInDebugLog();

private:
    void openSqlite(const QString& path, bool named, Purpose purpose);
    void openPostgres(Purpose purpose);

    ConnectionSettings settings_;
    QString name_;
    bool embedded_ = true;
    bool readOnly_ = false;
    QSqlDatabase db_;
};

} // namespace kx::backoffice
