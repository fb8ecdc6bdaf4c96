#pragma once

// Two writes of the same workbook differ in the time of writing a ZIP package records; tests
// that compare writes byte for byte compare them without it.
#include <QByteArray>
#include <QtEndian>

#include <cstring>

namespace kx::testing {

// A ZIP package with the modification times of its entries (local headers and central
// directory) set to zero: what two writes of the same workbook may differ in. Any other byte
// stays; a file that is no package comes back as it was.
inline QByteArray withoutZipTimes(QByteArray zip)
{
    constexpr int endSize = 22;
    if (zip.size() < endSize || qFromLittleEndian<quint32>(zip.constData() + zip.size() - endSize) != 0x06054b50u)
        return zip;
    const char* end = zip.constData() + zip.size() - endSize;
    quint64 directoryAt = qFromLittleEndian<quint32>(end + 16);
    quint64 entries = qFromLittleEndian<quint16>(end + 10);
    if (directoryAt == 0xFFFFFFFFu || entries == 0xFFFF) {
        const char* locator = end - 20;
        const char* end64 = zip.constData() + qFromLittleEndian<quint64>(locator + 8);
        entries = qFromLittleEndian<quint64>(end64 + 32);
        directoryAt = qFromLittleEndian<quint64>(end64 + 48);
    }
    qsizetype at = static_cast<qsizetype>(directoryAt);
    for (quint64 i = 0; i < entries && at + 46 <= zip.size(); ++i) {
        char* h = zip.data() + at;
        if (qFromLittleEndian<quint32>(h) != 0x02014b50u)
            break;
        const int nameLength = qFromLittleEndian<quint16>(h + 28);
        const int extraLength = qFromLittleEndian<quint16>(h + 30);
        const int commentLength = qFromLittleEndian<quint16>(h + 32);
        quint64 localAt = qFromLittleEndian<quint32>(h + 42);
        if (localAt == 0xFFFFFFFFu) {
            // The ZIP64 extra field: the sizes that overflowed, then the local header's offset.
            const char* extra = h + 46 + nameLength;
            for (int e = 0; e + 4 <= extraLength;) {
                const int id = qFromLittleEndian<quint16>(extra + e);
                const int size = qFromLittleEndian<quint16>(extra + e + 2);
                if (id == 1) {
                    int skip = 0;
                    if (qFromLittleEndian<quint32>(h + 24) == 0xFFFFFFFFu)
                        skip += 8;
                    if (qFromLittleEndian<quint32>(h + 20) == 0xFFFFFFFFu)
                        skip += 8;
                    localAt = qFromLittleEndian<quint64>(extra + e + 4 + skip);
                }
                e += 4 + size;
            }
        }
        std::memset(h + 12, 0, 4);
        if (localAt + 14 <= quint64(zip.size()))
            std::memset(zip.data() + localAt + 10, 0, 4);
        at += 46 + nameLength + extraLength + commentLength;
    }
    return zip;
}

} // namespace kx::testing
