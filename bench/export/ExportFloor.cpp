// The floor of a streaming export on SQLite: the back office's own statement for the voucher
// lines of every ledger set of a back office, stepped through the sqlite3 C API with every
// column read as text, nothing written. bench_export.py runs it beside `kxhost export`.
//   bench_export_floor DATABASE FROM TO     (dates as yyyymmdd)
//   bench_export_floor --statement          the statement with $1..$3, for psql's floor
// Prints the lines read.
#include "backoffice/vouchers/VoucherQuery.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <sqlite3.h>
#include <vector>

int main(int argc, char** argv)
{
    if (argc == 2 && std::string_view(argv[1]) == "--statement") {
        std::puts(kx::backoffice::storedLinesStatement(true));
        return 0;
    }
    if (argc != 4) {
        std::fprintf(stderr, "usage: bench_export_floor DATABASE FROM TO\n");
        return 2;
    }
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "cannot open %s\n", argv[1]);
        return 1;
    }
    std::vector<int> ledgerSets;
    sqlite3_stmt* ids = nullptr;
    sqlite3_prepare_v2(db, "SELECT l_id FROM ledger_sets ORDER BY code", -1, &ids, nullptr);
    while (sqlite3_step(ids) == SQLITE_ROW)
        ledgerSets.push_back(sqlite3_column_int(ids, 0));
    sqlite3_finalize(ids);

    sqlite3_stmt* lines = nullptr;
    if (sqlite3_prepare_v2(db, kx::backoffice::storedLinesStatement(false), -1, &lines, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "%s\n", sqlite3_errmsg(db));
        return 1;
    }
    const int columns = sqlite3_column_count(lines);
    long long rows = 0;
    long long bytes = 0;
    for (const int id : ledgerSets) {
        sqlite3_bind_int(lines, 1, id);
        sqlite3_bind_int(lines, 2, std::atoi(argv[2]));
        sqlite3_bind_int(lines, 3, std::atoi(argv[3]));
        while (sqlite3_step(lines) == SQLITE_ROW) {
            for (int c = 0; c < columns; ++c) {
                sqlite3_column_text(lines, c);
                bytes += sqlite3_column_bytes(lines, c);
            }
            ++rows;
        }
        sqlite3_reset(lines);
    }
    sqlite3_finalize(lines);
    sqlite3_close(db);
    std::printf("%lld lines, %lld bytes of text\n", rows, bytes);
    return 0;
}
