#pragma once

#include "platform/spreadsheet/TextTable.h"
#include "platform/spreadsheet/readers/XmlPartParser.h"

#include <QString>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace kx::spreadsheet::ooxml {

// One relationship of a package part: its type (the last segment of the type URI, e.g.
// "worksheet") and the target part's name resolved against the source part's folder.
struct Relationship {
    std::string id;
    std::string type;
    QString target;
};

// The relationships part of a part ("xl/_rels/workbook.xml.rels" for "xl/workbook.xml").
QString relationshipsPartOf(const QString& partName);
// A target as written in a relationship, resolved against the folder of sourcePart: relative
// segments ("..", ".") are folded, a leading "/" means the package root.
QString resolveTarget(const QString& sourcePart, const QString& target);

class RelationshipsParser final : public XmlPartParser {
public:
    explicit RelationshipsParser(QString sourcePart) : source_(std::move(sourcePart)) {}
    std::vector<Relationship> relationships;
    const Relationship* find(const std::string& id) const;
    const Relationship* findType(const std::string& type) const;

private:
    void startElement(std::string_view name, Attributes attributes) override;
    void endElement(std::string_view) override {}
    QString source_;
};

struct SheetEntry {
    QString name;
    std::string relationshipId;
};

class WorkbookPartParser final : public XmlPartParser {
public:
    std::vector<SheetEntry> sheets;
    bool date1904 = false;

private:
    void startElement(std::string_view name, Attributes attributes) override;
    void endElement(std::string_view) override {}
};

// The shared string table; rich text runs are joined, phonetic runs left out.
class SharedStringsParser final : public XmlPartParser {
public:
    std::shared_ptr<TextTable> strings = std::make_shared<TextTable>();

private:
    void startElement(std::string_view name, Attributes attributes) override;
    void endElement(std::string_view name) override;
    void characters(std::string_view text) override;
    std::string current_;
    bool inItem_ = false, inText_ = false;
    int phoneticDepth_ = 0;
};

// Which cell formats (cellXfs, by index) show numbers as dates or times.
class StylesParser final : public XmlPartParser {
public:
    std::vector<bool> dateFormatOfXf;

private:
    void startElement(std::string_view name, Attributes attributes) override;
    void endElement(std::string_view name) override;
    std::unordered_map<unsigned, QString> customFormats_;
    bool inCellXfs_ = false;
};

// Text of the string types: "_xHHHH_" escapes of characters XML cannot carry decoded.
QString decodeOoxmlText(std::string_view utf8);
// "B12" -> row 12, column 2; false for anything else.
bool parseCellReference(std::string_view ref, int& row, int& column);

} // namespace kx::spreadsheet::ooxml
