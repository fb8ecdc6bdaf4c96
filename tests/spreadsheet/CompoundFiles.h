#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>

namespace kx::testing {

// Writes a compound file holding one stream of the given name and bytes.
void writeCompoundFile(const QString& path, const char* streamName, const QByteArray& bytes);
// The bytes of a compound file's stream; empty when there is none.
QByteArray readCompoundStream(const QString& path, const char* streamName);

// How a compound file lays out its allocation table, read from its bytes: the FAT sectors the
// header and the DIFAT chain name, and what is wrong with them (FAT or DIFAT sectors not marked
// as such, counts that disagree, a chain leaving the file, a table too short for the file).
struct FatLayout {
    std::uint32_t fatSectors = 0;
    std::uint32_t difatSectors = 0;
    QStringList faults;
};
FatLayout fatLayoutOf(const QByteArray& file);

// Builds a BIFF record.
QByteArray biffRecord(quint16 id, const QByteArray& data);

} // namespace kx::testing
