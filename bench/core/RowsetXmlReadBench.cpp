// Reading result XML: Recordset::fromXml (Expat, streamed into columns) against pugixml's
// DOM parse of the same text, and the peak memory each needs relative to the text's size.
//   bench_rowset_xml_read [rows]        (default 1,000,000 voucher rows of 22 fields)

#include "BenchUtil.h"
#include "VoucherData.h"

#include "platform/core/recordset/Recordset.h"
#include "platform/core/recordset/RowsetXmlReader.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <pugixml.hpp>

#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace kx;

namespace {

// The peak resident size of this process image. Not getrusage's ru_maxrss: that one keeps
// the peak of the parent across fork and exec.
long maxRssKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    // A line such as "VmHWM:   20480 kB" loses its six-character label, is trimmed to "20480 kB"
    // and yields 20480. If no line matches, the result is -1.
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

// In a fresh process: load the file, then report how far the peak resident size grows while
// the text is parsed and its result kept.
int peakChild(const char* path, const char* which)
{
    QFile f(QString::fromLocal8Bit(path));
    if (!f.open(QIODevice::ReadOnly)) return 2;
    // The text is loaded before the first reading, so its own bytes belong to the starting level
    // and not to the reported growth.
    const QByteArray xml = f.readAll();
    const long before = maxRssKb();
    std::size_t keep = 0;
    // Any word other than "ours" selects the pugixml branch.
    if (std::strcmp(which, "ours") == 0) {
        auto rs = Recordset::fromXml(std::string_view(xml.constData(), std::size_t(xml.size())));
        keep = std::size_t(rs->recordCount());
        // The mark is a peak, so it also covers buffers that the parse allocated and released
        // before returning.
        const long after = maxRssKb();
        std::printf("%ld %zu\n", after - before, keep);
    } else {
        pugi::xml_document doc;
        // load_buffer parses a private copy of the text, so that copy is part of the DOM's growth.
        doc.load_buffer(xml.constData(), std::size_t(xml.size()));
        keep = doc.first_child() ? 1 : 0;
        const long after = maxRssKb();
        std::printf("%ld %zu\n", after - before, keep);
    }
    return 0;
}

// Starts this same program again in its --peak mode and divides the growth it prints by the text's
// size. For a text of 104,857,600 bytes, a growth of 153600 kB gives 153600 * 1024 / 104857600 =
// 1.5. A failed measurement returns -1.
double peakRatio(const QString& file, const char* which, double xmlBytes)
{
    QProcess p;
    p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--peak"), file, QString::fromLatin1(which)});
    // The wait has no time limit, as a large text may take long to parse. Exit code 2 means the
    // child could not open the file.
    if (!p.waitForFinished(-1) || p.exitCode() != 0) {
        std::fprintf(stderr, "peak measurement failed: %s\n", p.readAllStandardError().constData());
        return -1;
    }
    const QByteArray output = p.readAllStandardOutput();
    const QList<QByteArray> parts = output.trimmed().split(' ');
    bool ok = false;
    // Only the first of the two printed numbers is used. ok stays false for missing or non-numeric
    // output, which leads to -1 below.
    const double kb = parts.isEmpty() ? 0 : parts[0].toDouble(&ok);
    if (!ok) std::fprintf(stderr, "peak measurement gave '%s'\n", output.constData());
    return ok ? kb * 1024.0 / xmlBytes : -1;
}

} // namespace

int main(int argc, char** argv)
{
    // Has to come before the row count is read, where "--peak" would turn into 0 rows.
    if (argc == 4 && std::strcmp(argv[1], "--peak") == 0) return peakChild(argv[2], argv[3]);
    // peakRatio needs the application object, because applicationFilePath tells it which program
    // to start.
    QCoreApplication app(argc, argv);
    const int rows = argc > 1 ? std::atoi(argv[1]) : 1'000'000;

    QByteArray xml;
    const double writeSeconds = bench::medianSeconds(1, [&] { xml = bench::voucherXml(rows); });
    const double mb = double(xml.size()) / (1 << 20);
    std::printf("result XML: %d rows x %zu fields, %.1f MB, written by RowsetXmlWriter in %.3f s (%.0f MB/s)\n", rows,
                bench::voucherFields().size(), mb, writeSeconds, mb / writeSeconds);

    const std::string_view text(xml.constData(), std::size_t(xml.size()));
    int count = 0;
    // The recordset is a temporary, so freeing it is timed as well, just as the DOM is destroyed
    // inside its own timed run.
    const double ours = bench::medianSeconds(3, [&] { count = Recordset::fromXml(text)->recordCount(); });
    if (count != rows) {
        std::fprintf(stderr, "fromXml read %d rows of %d\n", count, rows);
        return 1;
    }
    const double pugi = bench::medianSeconds(3, [&] {
        pugi::xml_document doc;
        // A parse that stops early would give a flattering time, so a failure ends the program.
        if (!doc.load_buffer(xml.constData(), std::size_t(xml.size()))) std::abort();
    });
    bench::report("Recordset::fromXml", ours, pugi, "pugixml load_buffer (DOM)", 1.0);
    RowsetXmlReadOptions onePass;
    // With one thread the comparison with pugixml, which parses on the calling thread, is like for
    // like.
    onePass.threads = 1;
    const double single = bench::medianSeconds(3, [&] { count = readRowsetXml(text, onePass)->recordCount(); });
    bench::report("fromXml in one pass (one thread)", single, pugi, "pugixml load_buffer (DOM)", 1.0);
    std::printf("fromXml throughput %.0f MB/s, pugixml %.0f MB/s\n", mb / ours, mb / pugi);

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("result.xml"));
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(xml) != xml.size()) return 1;
    // Closing flushes what QFile still buffers; the child processes read this file by name and
    // need all of it.
    out.close();
    const double bytes = double(xml.size());
    // From here on the view named text points at released memory and must not be used; the size
    // was saved just above.
    xml.clear();
    xml.squeeze();
    // Each reader gets its own process, because a peak never falls and the first reader's would
    // hide the second's.
    const double oursPeak = peakRatio(file, "ours", bytes);
    const double pugiPeak = peakRatio(file, "pugi", bytes);
    std::printf("peak memory while reading, relative to the XML size: fromXml %.2fx (aim <= 1.5x), pugixml DOM %.2fx\n",
                oursPeak, pugiPeak);
    return 0;
}
