#pragma once

#include <QString>

namespace kx::backoffice {

// libsodium's password hash string (Argon2id with its salt and cost in the text).
QString hashPassword(const QString& password);
bool verifyPassword(const QString& hash, const QString& password);

} // namespace kx::backoffice
