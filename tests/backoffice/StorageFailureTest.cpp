// The embedded back office on a disk that fills up (a tmpfs of its own) and under a file-size
// limit: a write is refused in words that say why, and what was stored stays.
#include "FailureText.h"

#include "backoffice/contract/BackOffice.h"
#include "backoffice/mapping/MappingStore.h"
#include "backoffice/users/LedgerSetStore.h"
#include "tests/ChildProcess.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace kx::backoffice::test {
namespace {

std::vector<MappingEntry> mapping(int rows, const QString& target)
{
    std::vector<MappingEntry> entries(rows);
    for (int r = 0; r < rows; ++r) {
        entries[r].kxCode = QString::number(100000 + r);
        entries[r].sunCode = target + QString::number(r);
        entries[r].t[0] = QStringLiteral("分析代码%1").arg(r);
    }
    return entries;
}

void fillDisk(const QString& folder)
{
    const int fd = ::open(QFile::encodeName(folder + QStringLiteral("/filler")).constData(), O_WRONLY | O_CREAT, 0600);
    const QByteArray page(4096, 'f');
    while (::write(fd, page.constData(), page.size()) > 0) {
    }
    while (::write(fd, page.constData(), 1) > 0) {
    }
    ::close(fd);
}

enum class Limit { FullDisk,
                   FileSize };

// In the child: a back office with a small mapping, then a larger mapping refused by the
// limit. 0 when the refusal said expected and the small mapping is still stored.
int replaceRefused(const QString& folder, Limit limit, const QString& expected)
{
    ConnectionSettings settings;
    settings.sqlitePath = folder + QStringLiteral("/backoffice.db");
    int id = 0;
    try {
        auto db = Database::initialize(settings);
        id = LedgerSetStore(*db).add(QStringLiteral("001"), QStringLiteral("甲基金"), QStringLiteral("CNY"), LedgerKind::Fund);
        MappingStore(*db).replace(id, mapping(20, QStringLiteral("OLD")));
    } catch (const Exception& e) {
        std::fprintf(stderr, "setting up: %s\n", e.message().toUtf8().constData());
        return 10;
    }
    QString message;
    {
        auto db = Database::open(settings); // its -wal and -shm are there from now on
        rlimit saved {};
        ::getrlimit(RLIMIT_FSIZE, &saved);
        if (limit == Limit::FullDisk) {
            fillDisk(folder);
        } else {
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit small = saved;
            small.rlim_cur = 64 * 1024; // the log of a few thousand rows is larger
            ::setrlimit(RLIMIT_FSIZE, &small);
        }
        message = failure([&] { MappingStore(*db).replace(id, mapping(5000, QStringLiteral("NEW"))); });
        ::setrlimit(RLIMIT_FSIZE, &saved);
        QFile::remove(folder + QStringLiteral("/filler"));
    }
    if (message != expected) {
        std::fprintf(stderr, "refused with: %s\n", message.toUtf8().constData());
        return 2;
    }
    auto db = Database::open(settings);
    const std::vector<MappingEntry> stored = MappingStore(*db).entries(id);
    return stored.size() == 20 && stored.front().sunCode == QStringLiteral("OLD0") ? 0 : 3;
}

TEST(SqliteStorage, AFullDiskIsToldAndTheMappingStays)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("disk"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const int code = kx::testing::onSmallDisk(folder, 512 * 1024, [](const QString& disk) {
        return replaceRefused(disk, Limit::FullDisk, QStringLiteral("后台数据库无法写入：磁盘空间不足"));
    });
    KX_GTEST_REQUIRE_SMALL_DISK(code);
    EXPECT_EQ(code, 0) << "2 refused in other words, 3 the stored mapping changed (see standard error)";
}

TEST(SqliteStorage, AFileSizeLimitIsToldAndTheMappingStays)
{
    QTemporaryDir dir;
    const int code = kx::testing::inChild([&] {
        return replaceRefused(dir.path(), Limit::FileSize, QStringLiteral("后台数据库无法写入：文件超过了允许的大小"));
    });
    EXPECT_EQ(code, 0) << "2 refused in other words, 3 the stored mapping changed (see standard error)";
}

} // namespace
} // namespace kx::backoffice::test
