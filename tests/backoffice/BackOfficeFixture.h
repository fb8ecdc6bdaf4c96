#pragma once

#include "backoffice/contract/BackOffice.h"
#include "backoffice/contract/Model.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace kx::backoffice::test {

enum class Engine { SQLite,
                    PostgreSQL };

// A fresh, empty back office per test on the engine of the test's parameter: a SQLite file in a
// temporary folder, or a schema of its own on the PostgreSQL server named by KX_TEST_PG (the
// test skips visibly when that is unset). The schema is dropped afterwards.
class BackOfficeTest : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override;
    void TearDown() override;

    ConnectionSettings settings() const { return settings_; }
    Database& db() { return *db_; }
    // Opens another Database on the same back office.
    std::unique_ptr<Database> reopen() const { return Database::open(settings_); }
    // The back office as that user works on it: on PostgreSQL a connection logged in as its
    // role, whose rights the server enforces; on SQLite another connection to the file.
    std::unique_ptr<Database> openAs(const QString& user, const QString& password) const;

    // Two ledger sets ("001" fund 甲基金, "002" management 乙公司), a small chart with
    // parents and children, and users: "alice" (password "secret-1", both ledger sets),
    // "bob" (password "secret-2", ledger set 001 only), "carol" (no password, none). On
    // PostgreSQL these are login roles of the server, shared by the test programs (ctest runs
    // them one at a time), which the server asks for their passwords.
    void seedSmall();
    int fund1 = 0;
    int fund2 = 0;

    // A voucher in base currency (CNY), its lines numbered from 1, committed at once.
    struct Line {
        const char* account;
        char dc;
        std::int64_t cents;
    };
    void addVoucher(int ledgerSet, int number, const QDate& date, const std::vector<Line>& lines);
    // The same with lines of any currency, as given.
    void addVoucher(int ledgerSet, int number, const QDate& date, std::vector<VoucherLine> lines);

    // A voucher file in the test's folder: the loader's header line, then body.
    QString writeVoucherCsv(const QString& body);

    QTemporaryDir dir_;
    ConnectionSettings settings_;
    std::unique_ptr<Database> db_;
    QString pgSchema_;
};

// The same back office with seedSmall()'s ledger sets, chart and users in it.
class SeededBackOfficeTest : public BackOfficeTest {
protected:
    void SetUp() override;
};

std::string engineName(const ::testing::TestParamInfo<Engine>& info);

#define KX_BACKOFFICE_ENGINES(Suite)                                                        \
    INSTANTIATE_TEST_SUITE_P(Engines, Suite,                                                \
                             ::testing::Values(::kx::backoffice::test::Engine::SQLite,      \
                                               ::kx::backoffice::test::Engine::PostgreSQL), \
                             ::kx::backoffice::test::engineName)

} // namespace kx::backoffice::test
