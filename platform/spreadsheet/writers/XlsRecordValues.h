#pragma once

#include <cstddef>
#include <cstdint>

// The fixed values the .xls writer puts into its BIFF8 records, named; the record ids and the
// layer shared with the reader are in biff/BiffRecords.h.
namespace kx::spreadsheet::xls {

// The globals are padded to whole sectors with a future record. A reader skips a future record
// it does not know, and without a word when its header asks for no alert; an unknown record of
// any other kind may be taken for damage. That holds only while the header is right: rt the
// record's own id, grbitFrt without the alert flag, the reserved bytes zero.
constexpr std::uint16_t FillerRecord = 0x08FF;
constexpr int FillerMinSize = 4 + 12;

// BOF: the build and year of the application said to have written the file, the file history
// flags and the lowest BIFF version that can read it.
constexpr std::uint16_t BofBuild = 0x0DBB;
constexpr std::uint16_t BofYear = 0x07CC;
constexpr std::uint32_t BofHistory = 0;
constexpr std::uint32_t BofLowestVersion = 6;

// CODEPAGE: the strings are UTF-16.
constexpr std::uint16_t CodepageUtf16 = 1200;

// WINDOW1: the window's size in twips, scroll bars and sheet tabs shown, the tab bar taking 60%
// of the width.
constexpr std::uint16_t Window1Width = 0x4000;
constexpr std::uint16_t Window1Height = 0x2000;
constexpr std::uint16_t Window1ScrollBarsAndTabs = 0x0038;
constexpr std::uint16_t Window1TabRatio = 0x0258;

// WINDOW2: grid lines, row and column headers, zeros, default header colour and outline symbols
// shown; the first worksheet also selected and the one shown. The grid colour is automatic.
constexpr std::uint16_t Window2Shown = 0x00B6;
constexpr std::uint16_t Window2Selected = 0x0600;
constexpr std::uint32_t Window2GridColourAutomatic = 0x40;

// FONT: 11 points in twips, the automatic colour, weights, the GB2312 character set.
constexpr std::uint16_t FontHeight11pt = 220;
constexpr std::uint16_t FontColourAutomatic = 0x7FFF;
constexpr std::uint16_t FontWeightNormal = 400;
constexpr std::uint16_t FontWeightBold = 700;
constexpr std::uint8_t FontCharsetGb2312 = 0x86;

// XF: the type and protection word of a style XF (locked, a style, no parent) and of a cell
// XF (locked, the parent the Normal style's XF 0).
constexpr std::uint16_t XfStyle = 0xFFF5;
constexpr std::uint16_t XfCell = 0x0001;
// Alignment: general at the bottom; centred both ways.
constexpr std::uint8_t XfAlignBottom = 0x20;
constexpr std::uint8_t XfAlignCentred = 0x12;
// Which attribute groups the XF sets: none; all but the font; all.
constexpr std::uint8_t XfUsesNone = 0x00;
constexpr std::uint8_t XfUsesAllButFont = 0xF4;
constexpr std::uint8_t XfUsesAll = 0xFC;
// Pattern colours: the automatic foreground (64) and background (65).
constexpr std::uint16_t XfPatternColoursAutomatic = 0x20C0;

// STYLE: the built-in Normal style on XF 0, at no outline level.
constexpr std::uint16_t StyleBuiltInXf0 = 0x8000;
constexpr std::uint8_t StyleBuiltInNormal = 0;
constexpr std::uint8_t StyleNoOutlineLevel = 0xFF;

// The XFs the writer lays down: the 15 style XFs the format asks for, then the cells'.
constexpr int StyleXfCount = 15;
constexpr std::uint16_t DefaultXf = 15;
constexpr std::uint16_t TitleXf = 16;
constexpr std::uint16_t HeaderXf = 17;
constexpr std::uint16_t DateXf = 18;
constexpr std::uint16_t DateTimeXf = 19;
constexpr std::uint16_t FirstNumberXf = 20;
// User-defined number formats begin at 164.
constexpr std::uint16_t DateFormat = 164;
constexpr std::uint16_t DateTimeFormat = 165;
constexpr std::uint16_t FirstNumberFormat = 166;
// The bold FONT, the second written.
constexpr std::uint16_t BoldFont = 1;

// COLINFO: widths in 1/256 of a character, up to 255 characters.
constexpr double ColumnWidthUnitsPerChar = 256;
constexpr double MaxColumnWidthChars = 255;

// EXTSST: at most 128 buckets of strings.
constexpr std::size_t ExtSstMaxBuckets = 128;

// BOOLERR: the error #NUM!.
constexpr std::uint8_t ErrorNum = 0x24;

// RK: a 30-bit integer (the lowest two bits flags), or the high 30 bits of a double, either of
// them possibly to be divided by 100.
constexpr std::uint32_t RkInteger = 0x02;
constexpr std::uint32_t RkDividedBy100 = 0x01;
constexpr double RkIntegerMin = -536870912.0;
constexpr double RkIntegerMax = 536870911.0;
constexpr std::uint64_t RkDroppedDoubleBits = 0x3FFFFFFFFull;

// Record sizes, header included, where the writer patches inside a record written before.
constexpr int BofRecordSize = 4 + 16;
constexpr int ColInfoRecordSize = 4 + 12;
constexpr int DimensionsRecordSize = 4 + 14;

} // namespace kx::spreadsheet::xls
