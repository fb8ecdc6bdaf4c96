/*
 * Decodes the bytes into text_ and points tokenizer_ at that buffer, so text_ must be initialised
 * first.
 */
#include "backoffice/vouchers/CsvReader.h"

#include "platform/core/files/TextEncoding.h"

namespace kx::backoffice {

CsvReader::CsvReader(std::string_view bytes)
    : text_(utf8OrGb18030(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())))),
      tokenizer_({text_.constData(), static_cast<std::size_t>(text_.size())})
{
}

} // namespace kx::backoffice
