// The .csv reader on arbitrary bytes: decoding, liborcus's parse and the typing of the cells.
#include "fuzz/spreadsheet/FuzzWorkbookFile.h"
#include "platform/spreadsheet/readers/CsvReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    kx::fuzzing::readFileInput(data, size, "input.csv", kx::spreadsheet::openCsvWorkbook);
    return 0;
}
