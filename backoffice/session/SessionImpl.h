#pragma once

#include "backoffice/contract/BackOffice.h"
#include "backoffice/contract/Model.h"
#include "backoffice/session/Requests.h"
#include "backoffice/sql/SqlDatabase.h"
#include "backoffice/users/LedgerSetStore.h"

#include <memory>

namespace kx::backoffice {

// A logged-in user's session: the business methods and dictionaries, each checking the
// user's rights on every ledger set it touches.
class SessionImpl final : public Session {
public:
    SessionImpl(SqlDatabase& db, User user);
    // A session on a connection of its own (PostgreSQL: logged in as the user's role).
    SessionImpl(std::unique_ptr<SqlDatabase> own, User user);

    QString userCode() const override { return user_.code; }
    QString userName() const override { return user_.name; }
    int call(const QString& method, const QString& requestXml, QByteArray& resultXml,
             QString& error) override;
    int callRows(const QString& method, const QString& requestXml, RowsetSink& rows,
                 QString& error) override;
    int callUtf8(const QString& method, QByteArrayView requestXml, QByteArray& resultXml,
                 QString& error) override;
    std::vector<DictionaryEntry> dictionary(const QString& name) override;

private:
    int getFundId(const QByteArray& request, QByteArray& result);
    int importMapping(std::string_view request, QByteArray& result);
    int importEntries(MappingImportRequest request, QByteArray& result);
    // The request's ledger set, as the user may work on it.
    LedgerSet importTarget(int ledgerSetId);
    // The methods but the mapping import, whose request is read as the text it came as.
    int callOther(const QString& method, const QByteArray& request, QByteArray& result);
    int getVouchers(const QByteArray& request, RowsetSink& rows);
    // The ledger set found for what the request asked (an id or a code), raising when none was
    // found or the user may not work on it.
    LedgerSet permittedLedgerSet(const std::optional<LedgerSet>& found, const QString& asked);
    void requireRight(const LedgerSet& ledgerSet, const QString& shownAs);

    std::unique_ptr<SqlDatabase> own_;
    SqlDatabase& db_;
    User user_;
};

} // namespace kx::backoffice
