/*
 * Opens a zip archive through libzip and streams its entries under size limits. The constructor
 * walks the whole directory, refuses the archive at the first entry that breaks a limit, and fills
 * the name index and the declared sizes. read finds an entry through these tables, inflates it
 * through a fixed buffer and holds the real byte count against the declared one. contains asks the
 * same index, and verifyAllEntries runs read over it with a sink that drops the data.
 */
#include "platform/spreadsheet/readers/ZipPackage.h"

#include "platform/core/Exception.h"

#include <QFile>
#include <QFileInfo>

#include <zip.h>

#include <unordered_map>
#include <vector>

namespace kx::spreadsheet {

struct ZipPackage::Impl {
    zip_t* archive = nullptr;
    ZipLimits limits;
    std::unordered_map<std::string, zip_uint64_t> index; // entry name -> entry number
    std::unordered_map<zip_uint64_t, std::uint64_t> declaredSize;
    // Grows over all reads of this object, so an entry read twice counts twice towards
    // maxTotalSize.
    std::uint64_t inflatedTotal = 0;
    // Runs even when the ZipPackage constructor throws, because d is complete by then. zip_discard
    // closes the archive without writing anything back.
    ~Impl()
    {
        if (archive)
            zip_discard(archive);
    }
};

namespace {

// libzip's error codes in the user's words (its own texts are English).
QString zipErrorText(int code)
{
    switch (code) {
    case ZIP_ER_NOZIP: return QStringLiteral("不是ZIP格式");
    case ZIP_ER_INCONS: return QStringLiteral("目录与内容不一致，文件可能已截断或损坏");
    case ZIP_ER_CRC: return QStringLiteral("校验和不符，数据已损坏");
    case ZIP_ER_READ:
    case ZIP_ER_SEEK: return QStringLiteral("读取失败");
    case ZIP_ER_OPEN: return QStringLiteral("无法打开");
    case ZIP_ER_MEMORY: return QStringLiteral("内存不足");
    case ZIP_ER_COMPNOTSUPP: return QStringLiteral("使用了不支持的压缩方法");
    case ZIP_ER_ENCRNOTSUPP:
    case ZIP_ER_NOPASSWD:
    case ZIP_ER_WRONGPASSWD: return QStringLiteral("文件已加密");
    case ZIP_ER_ZLIB: return QStringLiteral("压缩数据已损坏");
    case ZIP_ER_EOF: return QStringLiteral("文件意外结束，可能已截断");
    default: return QStringLiteral("错误代码%1").arg(code);
    }
}

QString mib(std::uint64_t bytes)
{
    return QString::number(static_cast<double>(bytes) / (1024.0 * 1024.0), 'f', 1) + QStringLiteral(" MiB");
}

} // namespace

void ZipPackage::fail(const QString& reason) const
{
    throw Exception(QStringLiteral("无法读取文件“%1”：%2").arg(QFileInfo(path_).fileName(), reason));
}

ZipPackage::ZipPackage(const QString& path, const ZipLimits& limits) : d(std::make_unique<Impl>()), path_(path)
{
    d->limits = limits;
    const QFileInfo info(path);
    if (!info.exists())
        fail(QStringLiteral("文件不存在"));
    if (!info.isFile() || !info.isReadable())
        fail(QStringLiteral("文件不可读"));

    int code = 0;
    d->archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code);
    if (!d->archive)
        fail(QStringLiteral("不是有效的压缩包（%1）").arg(zipErrorText(code)));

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
            fail(QStringLiteral("压缩包条目%1已损坏").arg(i));
        // libzip flags the fields it could fill; without both sizes the limit checks below would
        // compare meaningless values.
        if (!(st.valid & ZIP_STAT_NAME) || !(st.valid & ZIP_STAT_SIZE) || !(st.valid & ZIP_STAT_COMP_SIZE))
            fail(QStringLiteral("压缩包条目%1缺少大小信息").arg(i));
        const QString name = QString::fromUtf8(st.name);
        if (st.size > limits.maxEntrySize)
            fail(QStringLiteral("条目“%1”展开后有%2，超过单个条目的大小上限%3，拒绝展开（工作簿可能正常但过大，也可能是压缩炸弹）")
                     .arg(name, mib(st.size), mib(limits.maxEntrySize)));
        // A compressed size of zero is refused first, which also keeps the division from dividing
        // by zero. The division drops the fraction and the limit itself is refused: with the
        // default of 100, 10 MiB packed into 100 KiB gives 102 and fails, while a ratio of 99.9
        // gives 99 and passes.
        if (st.size > limits.ratioCheckedAbove && (st.comp_size == 0 || st.size / st.comp_size >= limits.maxRatio))
            fail(QStringLiteral("条目“%1”的压缩比超过上限%2:1，疑为压缩炸弹，拒绝展开").arg(name).arg(limits.maxRatio));
        // The entry has passed maxEntrySize and the earlier total maxTotalSize, so with the
        // default limits this sum cannot wrap around.
        total += st.size;
        if (total > limits.maxTotalSize)
            fail(QStringLiteral("压缩包展开后超过总大小上限%1，拒绝展开（工作簿可能正常但过大，也可能是压缩炸弹）").arg(mib(limits.maxTotalSize)));
        // emplace keeps the first entry when a name occurs twice; the sizes are keyed by number,
        // so they do not collide.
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
    for (const QString& name : names)
        read(name, [](std::string_view) {});
}

bool ZipPackage::read(const QString& entryName, const Sink& sink)
{
    const auto it = d->index.find(entryName.toStdString());
    if (it == d->index.end())
        return false;
    const std::uint64_t declared = d->declaredSize[it->second];

    zip_file_t* file = zip_fopen_index(d->archive, it->second, 0);
    if (!file)
        fail(QStringLiteral("无法打开条目“%1”（%2）").arg(entryName, zipErrorText(zip_error_code_zip(zip_get_error(d->archive)))));
    // Closes the entry on every way out, including an exception thrown by the sink.
    struct Closer {
        zip_file_t* f;
        ~Closer() { zip_fclose(f); }
    } closer {file};

    // The sink gets a view into this buffer, which the next round overwrites, so it must copy what
    // it wants to keep.
    std::vector<char> buffer(64 * 1024);
    std::uint64_t inflated = 0;
    for (;;) {
        const zip_int64_t n = zip_fread(file, buffer.data(), buffer.size());
        if (n < 0)
            fail(QStringLiteral("条目“%1”已损坏（%2）").arg(entryName, QString::fromUtf8(zip_file_strerror(file))));
        if (n == 0)
            break;
        inflated += static_cast<std::uint64_t>(n);
        d->inflatedTotal += static_cast<std::uint64_t>(n);
        // Tested before the sink sees the chunk, so no byte beyond the declared size or the limits
        // is handed on.
        if (inflated > declared || inflated > d->limits.maxEntrySize)
            fail(QStringLiteral("条目“%1”展开的数据超过其声明的大小，疑为压缩炸弹，拒绝展开").arg(entryName));
        if (d->inflatedTotal > d->limits.maxTotalSize)
            fail(QStringLiteral("压缩包展开后超过总大小上限%1，拒绝展开（工作簿可能正常但过大，也可能是压缩炸弹）").arg(mib(d->limits.maxTotalSize)));
        sink(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
    }
    // Only a shortfall can get this far, since an excess has failed in the loop. The sink has
    // already received the data, so a caller must not rely on it until read returns true.
    if (inflated != declared)
        fail(QStringLiteral("条目“%1”不完整（应有%2字节，实得%3字节）").arg(entryName).arg(declared).arg(inflated));
    return true;
}

} // namespace kx::spreadsheet
