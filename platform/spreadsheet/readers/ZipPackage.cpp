/*
 * Opens a zip archive through libzip, checks its directory against the limits, and streams entries
 * to a caller's sink. The constructor fills an index from name to entry number and a table of
 * declared sizes; read() uses both, and holds the bytes that really come out against the declared
 * size and the limits. verifyAllEntries() is read() with a sink that drops the data. Failures
 * leave through fail(), which adds the path.
 */
#include "platform/spreadsheet/readers/ZipPackage.h"

#include "platform/core/base/Exception.h"
#include "platform/core/values/ShownValue.h"
#include "platform/spreadsheet/readers/ReadFailure.h"

#include <QFile>
#include <QFileInfo>

#include <zip.h>

#include <unordered_map>
#include <vector>

namespace kx::spreadsheet {

// Closing is left to this destructor, so the archive is also released when the ZipPackage
// constructor throws halfway: d is fully built by then. zip_discard closes without writing
// anything back.
struct ZipPackage::Impl {
    zip_t* archive = nullptr;
    ZipLimits limits;
    std::unordered_map<std::string, zip_uint64_t> index; // entry name -> entry number
    std::unordered_map<zip_uint64_t, std::uint64_t> declaredSize;
    // Runs over all read() calls on this object and is not reset, so an entry read twice counts
    // twice towards maxTotalSize.
    std::uint64_t inflatedTotal = 0;
    ~Impl()
    {
        if (archive)
            zip_discard(archive);
    }
};

namespace {

// libzip's errors in the user's words (its own texts are English); a system error behind
// one is told by its errno.
QString zipErrorText(const zip_error_t* error)
{
    const int code = zip_error_code_zip(error);
    const int system = zip_error_code_system(error);
    // Only these input/output codes carry an errno worth telling; the rest go by the table below,
    // as does a read error without an errno.
    if (zip_error_system_type(error) == ZIP_ET_SYS && system != 0 && (code == ZIP_ER_READ || code == ZIP_ER_SEEK || code == ZIP_ER_OPEN || code == ZIP_ER_TELL))
        return readFailureReason(system);
    switch (code) {
    case ZIP_ER_NOZIP: return QStringLiteral("不是ZIP格式");
    case ZIP_ER_MULTIDISK: return QStringLiteral("是分卷压缩包");
    case ZIP_ER_INCONS: return QStringLiteral("目录与内容不一致，文件可能已截断或损坏");
    case ZIP_ER_CRC: return QStringLiteral("校验和不符，数据已损坏");
    case ZIP_ER_READ:
    case ZIP_ER_SEEK:
    case ZIP_ER_TELL: return QStringLiteral("读取失败");
    case ZIP_ER_OPEN: return QStringLiteral("无法打开");
    case ZIP_ER_NOENT: return QStringLiteral("缺少条目");
    case ZIP_ER_MEMORY: return QStringLiteral("内存不足");
    case ZIP_ER_COMPNOTSUPP: return QStringLiteral("使用了不支持的压缩方法");
    case ZIP_ER_ENCRNOTSUPP:
    case ZIP_ER_NOPASSWD:
    case ZIP_ER_WRONGPASSWD: return QStringLiteral("文件已加密");
    case ZIP_ER_ZLIB:
    case ZIP_ER_COMPRESSED_DATA: return QStringLiteral("压缩数据已损坏");
    case ZIP_ER_EOF: return QStringLiteral("文件意外结束，可能已截断");
    case ZIP_ER_INVAL: return QStringLiteral("目录中的数据无效");
    default: return QStringLiteral("压缩包已损坏");
    }
}

QString mib(std::uint64_t bytes)
{
    // One decimal: 3 << 29 bytes is shown as "1536.0 MiB".
    return QString::number(static_cast<double>(bytes) / (1024.0 * 1024.0), 'f', 1) + QStringLiteral(" MiB");
}

} // namespace

void ZipPackage::fail(const QString& reason) const
{
    failReading(path_, reason);
}

ZipPackage::ZipPackage(const QString& path, const QString& kind, const ZipLimits& limits)
    : d(std::make_unique<Impl>()), path_(path)
{
    d->limits = limits;
    // These checks come before libzip so that a missing path, a directory or a lack of rights gets
    // its own message instead of "not a <kind>".
    const QFileInfo info(path);
    if (!info.exists())
        fail(QStringLiteral("文件不存在"));
    if (!info.isFile())
        fail(QStringLiteral("不是普通文件"));
    if (!info.isReadable())
        fail(QStringLiteral("没有读取权限"));

    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_file_create(QFile::encodeName(path).constData(), 0, -1, &error);
    if (source) {
        // On success the archive takes over the source; on failure it still belongs to the caller
        // and has to be freed here.
        d->archive = zip_open_from_source(source, ZIP_RDONLY, &error);
        if (!d->archive)
            zip_source_free(source);
    }
    if (!d->archive) {
        // The text and the system flag are taken out before zip_error_fini releases the error, and
        // that call has to precede fail(), which does not return.
        const QString reason = zipErrorText(&error);
        const bool system = zip_error_system_type(&error) == ZIP_ET_SYS && zip_error_code_system(&error) != 0;
        zip_error_fini(&error);
        // A file that cannot be read is not thereby another kind of file.
        if (system)
            fail(reason);
        fail(QStringLiteral("不是%1，或文件已损坏（%2）").arg(kind, reason));
    }
    zip_error_fini(&error);

    const zip_int64_t count = zip_get_num_entries(d->archive, 0);
    if (count < 0)
        fail(QStringLiteral("压缩包目录已损坏"));
    if (static_cast<std::uint64_t>(count) > limits.maxEntries)
        fail(QStringLiteral("压缩包条目过多（%1个，上限%2个），拒绝展开").arg(count).arg(limits.maxEntries));

    std::uint64_t total = 0;
    for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(count); ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(d->archive, i, 0, &st) != 0)
            fail(QStringLiteral("压缩包条目%1已损坏（%2）").arg(i).arg(zipErrorText(zip_get_error(d->archive))));
        // The checks below rest on these fields, and libzip fills them only where the valid bits
        // say so.
        if (!(st.valid & ZIP_STAT_NAME) || !(st.valid & ZIP_STAT_SIZE) || !(st.valid & ZIP_STAT_COMP_SIZE))
            fail(QStringLiteral("压缩包条目%1缺少大小信息").arg(i));
        const QString name = shownValue(std::string_view(st.name));
        if (st.size > limits.maxEntrySize)
            fail(QStringLiteral("条目“%1”展开后有%2，超过单个条目的大小上限%3，拒绝展开（工作簿可能正常但过大，也可能是压缩炸弹）")
                     .arg(name, mib(st.size), mib(limits.maxEntrySize)));
        // A zero compressed size is tested first, as it would divide by zero. The division drops
        // the fraction: with a limit of 100, 2,097,152 bytes from 21,000 give 99 and pass, while
        // from 20,000 they give 104 and are refused. Small entries are exempt up to
        // ratioCheckedAbove.
        if (st.size > limits.ratioCheckedAbove && (st.comp_size == 0 || st.size / st.comp_size >= limits.maxRatio))
            fail(QStringLiteral("条目“%1”的压缩比超过上限%2:1，疑为压缩炸弹，拒绝展开").arg(name).arg(limits.maxRatio));
        // Checked after each addition, with each size already capped, so under the default limits
        // the sum stops far below overflow.
        total += st.size;
        if (total > limits.maxTotalSize)
            fail(QStringLiteral("压缩包展开后超过总大小上限%1，拒绝展开（工作簿可能正常但过大，也可能是压缩炸弹）").arg(mib(limits.maxTotalSize)));
        // emplace keeps the first entry of a repeated name; later ones still count towards the
        // total.
        d->index.emplace(st.name, i);
        d->declaredSize.emplace(i, st.size);
    }
}

ZipPackage::~ZipPackage() = default;

bool ZipPackage::contains(const QString& entryName) const
{
    return d->index.count(entryName.toStdString()) != 0;
}

void ZipPackage::verifyAllEntries()
{
    std::vector<QString> names;
    names.reserve(d->index.size());
    for (const auto& [name, number] : d->index)
        names.push_back(QString::fromStdString(name));
    // The empty sink is enough: the size checks sit in read(), and reading to the end also lets
    // libzip compare the checksum.
    for (const QString& name : names)
        read(name, [](std::string_view) {});
}

bool ZipPackage::read(const QString& entryName, const Sink& sink)
{
    const auto it = d->index.find(entryName.toStdString());
    if (it == d->index.end())
        return false;
    // Present for any number found in the index, since the constructor fills both maps together.
    const std::uint64_t declared = d->declaredSize[it->second];

    zip_file_t* file = zip_fopen_index(d->archive, it->second, 0);
    const QString shownName = shownValue(entryName);
    if (!file)
        fail(QStringLiteral("无法打开条目“%1”（%2）").arg(shownName, zipErrorText(zip_get_error(d->archive))));
    // Closes the entry when the sink throws as well, as a parser does on malformed content.
    struct Closer {
        zip_file_t* f;
        ~Closer() { zip_fclose(f); }
    } closer {file};

    std::vector<char> buffer(64 * 1024);
    std::uint64_t inflated = 0;
    for (;;) {
        const zip_int64_t n = zip_fread(file, buffer.data(), buffer.size());
        if (n < 0)
            fail(QStringLiteral("条目“%1”已损坏（%2）").arg(shownName, zipErrorText(zip_file_get_error(file))));
        if (n == 0)
            break;
        inflated += static_cast<std::uint64_t>(n);
        d->inflatedTotal += static_cast<std::uint64_t>(n);
        // Tested before the sink is called, so bytes beyond the declared size or the limits never
        // reach it.
        if (inflated > declared || inflated > d->limits.maxEntrySize)
            fail(QStringLiteral("条目“%1”展开的数据超过其声明的大小，疑为压缩炸弹，拒绝展开").arg(shownName));
        if (d->inflatedTotal > d->limits.maxTotalSize)
            fail(QStringLiteral("压缩包展开后超过总大小上限%1，拒绝展开（工作簿可能正常但过大，也可能是压缩炸弹）").arg(mib(d->limits.maxTotalSize)));
        // The view points into the buffer that the next round overwrites; a sink that needs the
        // bytes later must copy them.
        sink(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
    }
    // By now the sink has had all the bytes, so a caller can take them as complete only once
    // read() has returned true.
    if (inflated != declared)
        fail(QStringLiteral("条目“%1”不完整（应有%2字节，实得%3字节）").arg(shownName).arg(declared).arg(inflated));
    return true;
}

} // namespace kx::spreadsheet
