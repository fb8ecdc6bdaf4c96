#pragma once

#include "backoffice/contract/BackOffice.h"
#include "backoffice/contract/Model.h"

#include <optional>
#include <vector>

#include "kxbackofficeengine_export.h"

namespace kx::backoffice {

// Users, their passwords and the ledger sets each may work on. On SQLite the store keeps
// libsodium hashes; on PostgreSQL a user is a login role of the same name, created (or
// adopted when it exists) by add, and the server keeps its password. Writing is the
// administrator's: on PostgreSQL the server refuses it to other roles (sql::NoRight).
class KXBACKOFFICEENGINE_EXPORT UserStore {
public:
    explicit UserStore(Database& db);

    // No password (nullopt) leaves the hash NULL: such a user can only be the desktop user of
    // the embedded back office.
    void add(const QString& code, const QString& name, const std::optional<QString>& password);
    void setPassword(const QString& code, const std::optional<QString>& password);
    void grant(const QString& code, int ledgerSetId); // granting twice is harmless
    void revoke(const QString& code, int ledgerSetId);
    std::vector<User> all() const; // ordered by code
    std::optional<User> byCode(const QString& code) const;
    // The stored hash; nullopt for an unknown user, an empty text for a user without password.
    // SQLite only.
    std::optional<QString> passwordHash(const QString& code) const;
    bool mayWorkOn(const QString& code, int ledgerSetId) const;
    std::vector<int> ledgerSetsOf(const QString& code) const; // ordered by l_id

private:
    void requireUser(const QString& code) const;
    QString selectUsers() const;
    Database& db_;
};

} // namespace kx::backoffice
