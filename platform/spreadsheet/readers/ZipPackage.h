#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "kxspreadsheet_export.h"

namespace kx::spreadsheet {

// Limits that keep a hostile archive from being expanded: checked on the central directory
// before anything is unpacked, and again on the bytes actually inflated, so a header that
// lies about sizes cannot get past.
// The sizes lie far above any real mapping workbook (a full worksheet of 1,048,576 rows and a
// dozen columns, with cell references, is about 500 MiB of XML); the ratio catches bombs
// that stay below them.
struct KXSPREADSHEET_EXPORT ZipLimits {
    std::uint64_t maxEntrySize = 1ull << 30; // uncompressed bytes of one entry
    std::uint64_t maxTotalSize = 3ull << 29; // uncompressed bytes of all entries (1.5 GiB)
    std::uint64_t maxEntries = 10'000;
    std::uint64_t maxRatio = 100; // uncompressed : compressed ...
    std::uint64_t ratioCheckedAbove = 1ull << 20; // ... for entries larger than this
};

// A read-only zip archive (the package of an .xlsx or .ods file). Every failure raises
// kx::Exception naming the file and the reason; a file that is no archive at all, or whose
// archive is damaged, is "not <kind>, or damaged", the archive's own reason in brackets.
class KXSPREADSHEET_EXPORT ZipPackage {
public:
    ZipPackage(const QString& path, const QString& kind, const ZipLimits& limits = {});
    ~ZipPackage();
    ZipPackage(const ZipPackage&) = delete;
    ZipPackage& operator=(const ZipPackage&) = delete;

    // Whether an entry of that name exists (exact name, as stored).
    bool contains(const QString& entryName) const;
    // Streams an entry's bytes to sink in chunks; returns false when the entry does not
    // exist. Refuses, with an exception, an entry that inflates beyond its declared size or
    // the limits.
    using Sink = std::function<void(std::string_view chunk)>;
    bool read(const QString& entryName, const Sink& sink);

    // Inflates every entry once without keeping it, so that a library that unpacks the
    // archive itself meets only entries already proven to stay within the limits.
    void verifyAllEntries();

    const QString& path() const { return path_; }
    [[noreturn]] void fail(const QString& reason) const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
    QString path_;
};

} // namespace kx::spreadsheet
