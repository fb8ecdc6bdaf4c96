// The .dbf reader on arbitrary bytes.
#include "fuzz/spreadsheet/FuzzWorkbookFile.h"
#include "platform/spreadsheet/readers/DbfReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // A kx::Exception ends the run quietly inside readFileInput; any other exception leaves this
    // function and stops the fuzzer.
    kx::fuzzing::readFileInput(data, size, "input.dbf", [](const QString& p) { return kx::spreadsheet::openDbfWorkbook(p); });
    return 0;
}
