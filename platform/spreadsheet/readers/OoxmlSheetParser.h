#pragma once

#include "platform/spreadsheet/CellGrid.h"
#include "platform/spreadsheet/readers/XmlPartParser.h"

#include <QString>
#include <string>
#include <vector>

namespace kx::spreadsheet::ooxml {

// The cells of one worksheet part into a CellGrid.
class SheetPartParser final : public XmlPartParser {
public:
    // Shared strings go into the grid by their index, which must be below sharedStrings.
    SheetPartParser(CellGrid& grid, std::size_t sharedStrings, const std::vector<bool>& dateFormatOfXf, bool date1904)
        : grid_(grid), shared_(sharedStrings), dateXf_(dateFormatOfXf), date1904_(date1904) {}

private:
    enum class Text { None,
                      Value,
                      Inline };
    void startElement(std::string_view name, Attributes attributes) override;
    void endElement(std::string_view name) override;
    void characters(std::string_view text) override;
    void finishCell();
    Variant number(std::string_view text) const;

    CellGrid& grid_;
    std::size_t shared_;
    const std::vector<bool>& dateXf_;
    bool date1904_;

    bool inSheetData_ = false;
    int row_ = 0; // current row number
    int column_ = 0; // column of the last cell of the row
    int rowElement_ = 0; // number of the last row element
    int lastCellRow_ = 0, lastCellColumn_ = 0; // position of the last cell
    bool inCell_ = false;
    int cellRow_ = 0, cellColumn_ = 0;
    char type_[12] = {};
    long style_ = 0;
    bool hasValue_ = false, hasInline_ = false, hasFormula_ = false;
    Text text_ = Text::None;
    int phoneticDepth_ = 0;
    std::string value_; // text of <v>
    std::string inline_; // text of <is>
};

} // namespace kx::spreadsheet::ooxml
