/*
 * Packs texts end to end and finds each by the neighbouring end offsets.
 */
#include "platform/spreadsheet/TextTable.h"

namespace kx::spreadsheet {

void TextTable::add(QStringView text)
{
    chars_.insert(chars_.end(), text.utf16(), text.utf16() + text.size());
    ends_.push_back(chars_.size());
}

QString TextTable::at(std::size_t index) const
{
    // After "ab" and "c" the ends are 2 and 3, so index 1 begins at 2.
    const std::size_t begin = index == 0 ? 0 : ends_[index - 1];
    return QString(reinterpret_cast<const QChar*>(chars_.data() + begin), static_cast<qsizetype>(ends_[index] - begin));
}

} // namespace kx::spreadsheet
