#pragma once

#include "backoffice/sql/PgConnectionString.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <gtest/gtest.h>

namespace kx::backoffice::test {

// A plain connection of the test's own on the server of connectionString, for creating and
// dropping the schemas the tests work in; body gets it open.
template<typename Body>
void withAdminConnection(const QString& connectionString, Body body)
{
    const QString name = QStringLiteral("kxtest-admin");
    {
        const PgConnectionParams p = parsePgConnectionString(connectionString);
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setHostName(p.host);
        if (p.port > 0)
            db.setPort(p.port);
        db.setDatabaseName(p.dbname);
        db.setUserName(p.user);
        db.setConnectOptions(p.connectOptions);
        ASSERT_TRUE(db.open()) << db.lastError().text().toStdString();
        body(db);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

} // namespace kx::backoffice::test
