/*
 * Answers automation calls by member name on an in-process tree of objects: application,
 * workbooks, sheets, worksheet, range. Each call enters through InstanceObject, which refuses it
 * after Quit and then hands it to the class's own member_ or put_. The objects are thin handles
 * made anew for each access. What they share is one Instance per application and one OpenBook per
 * opened file, so closing through one handle is seen by the others. A range keeps only its
 * position and reads cells when Value is asked for.
 */
#include "platform/automation/SpreadsheetServer.h"

#include "platform/automation/AutomationObject.h"
#include "platform/core/base/Exception.h"
#include "platform/core/values/ShownValue.h"
#include "platform/spreadsheet/CellGrid.h"
#include "platform/spreadsheet/Workbook.h"

#include <QFileInfo>

#include <algorithm>
#include <cstdlib>

#include <memory>
#include <new>
#include <vector>

namespace kx {

namespace {

using spreadsheet::Sheet;

// One opened file, shared by the list in Instance and by the handles to the book, its sheets and
// ranges. closed is set and book emptied together, so a handle that outlives the close can still
// see that the file is gone.
struct OpenBook {
    std::unique_ptr<spreadsheet::Workbook> book;
    QString path;
    bool closed = false;
    // Changed only by writing Saved; closing does not look at it.
    bool saved = true;
};

// The state one application instance shares with every object it handed out.
struct Instance {
    std::vector<std::shared_ptr<OpenBook>> books;
    // Null when books is empty, otherwise one of its entries.
    std::shared_ptr<OpenBook> active;
    bool quit = false;
    bool visible = false;
    bool displayAlerts = true;
    spreadsheet::ReadOptions reading; // for the workbooks opened from now on

    void checkAlive() const
    {
        if (quit)
            throw Exception(QStringLiteral("自动化对象已释放（应用程序已退出）"));
    }
    void closeAll()
    {
        // Handles still own their OpenBook, so emptying the list alone would leave the workbooks
        // readable; each one is marked and its contents freed first.
        for (auto& b : books) {
            b->closed = true;
            b->book.reset();
        }
        books.clear();
        active.reset();
    }
};

using InstancePtr = std::shared_ptr<Instance>;

[[noreturn]] void outOfRange(const QString& what, const Variant& index)
{
    throw Exception(QStringLiteral("下标越界：%1中没有“%2”").arg(what, index.toString()));
}

// Common entry of the spreadsheet objects. invoke and put are final so that no class can skip the
// check for Quit; a new class implements member_ and, when it has writable properties, put_.
class InstanceObject : public AutomationObject {
public:
    explicit InstanceObject(InstancePtr instance) : instance_(std::move(instance)) {}

    OleVariant invoke(const QString& member, const OleArgs& args) final
    {
        instance_->checkAlive();
        try {
            return member_(member, args);
        } catch (const std::bad_alloc&) {
            // Reading a workbook is what can exhaust memory; the user reads why, not the
            // library's English.
            throw Exception(QStringLiteral("内存不足：工作簿太大，无法读取"));
        }
    }
    void put(const QString& member, const OleArgs& args, const OleVariant& value) final
    {
        instance_->checkAlive();
        put_(member, args, value);
    }

protected:
    virtual OleVariant member_(const QString& member, const OleArgs& args) = 0;
    virtual void put_(const QString& member, const OleArgs& args, const OleVariant& value) { readOnly(member); }
    // Keeps the state alive for as long as a handle exists, even after the application object
    // itself is dropped.
    InstancePtr instance_;
};

class BookObject : public InstanceObject {
public:
    BookObject(InstancePtr instance, std::shared_ptr<OpenBook> book)
        : InstanceObject(std::move(instance)), book_(std::move(book)) {}

protected:
    // Every read of the contents goes through here, since book is null once closed is set. The
    // reference is good only until the workbook is closed, so fetch it again for each call.
    const spreadsheet::Workbook& workbook() const
    {
        if (book_->closed)
            throw Exception(QStringLiteral("工作簿“%1”已关闭").arg(QFileInfo(book_->path).fileName()));
        return *book_->book;
    }
    std::shared_ptr<OpenBook> book_;
};

// The rows or columns of a range.
class RangeLinesObject final : public InstanceObject {
public:
    // Holds a count and no workbook, so Count still answers after the workbook is closed, until
    // Quit.
    RangeLinesObject(InstancePtr instance, int count, bool rows)
        : InstanceObject(std::move(instance)), count_(count), rows_(rows) {}

protected:
    QString objectName() const override { return rows_ ? QStringLiteral("Rows") : QStringLiteral("Columns"); }
    OleVariant member_(const QString& m, const OleArgs& a) override
    {
        if (is(m, "Count")) {
            expectArgs(m, a, 0, 0);
            return count_;
        }
        unknownMember(m);
    }

private:
    int count_;
    bool rows_;
};

class RangeObject final : public BookObject {
public:
    // index0 counts sheets from 0, while row and column count from 1 as on the sheet; rows and
    // columns are sizes, not end positions.
    RangeObject(InstancePtr instance, std::shared_ptr<OpenBook> book, int index0, int row, int rows, int column, int columns)
        : BookObject(std::move(instance), std::move(book)), index0_(index0), row_(row), rows_(rows), column_(column), columns_(columns) {}

protected:
    QString objectName() const override { return QStringLiteral("Range"); }
    OleVariant member_(const QString& m, const OleArgs& a) override
    {
        expectArgs(m, a, 0, 0);
        if (is(m, "Value"))
            return value();
        if (is(m, "Row"))
            return row_;
        if (is(m, "Column"))
            return column_;
        if (is(m, "Rows"))
            return OleVariant(std::make_shared<RangeLinesObject>(instance_, rows_, true));
        if (is(m, "Columns"))
            return OleVariant(std::make_shared<RangeLinesObject>(instance_, columns_, false));
        // The product can pass the int range, as 300000 rows by 10000 columns make 3000000000, so
        // it is computed and returned as a double.
        if (is(m, "Count"))
            return static_cast<double>(rows_) * columns_;
        unknownMember(m);
    }

private:
    // One cell's value, or an array of the rows, each an array of the row's values.
    Variant value() const
    {
        const Sheet& sheet = workbook().sheet(index0_);
        // Only a 1 by 1 range gives a bare value. A1:C1 is still nested: an array of one row that
        // holds three values.
        if (rows_ == 1 && columns_ == 1)
            return sheet.cell(row_, column_);
        VariantArray rows;
        rows.reserve(static_cast<std::size_t>(rows_));
        for (int r = row_; r < row_ + rows_; ++r) {
            VariantArray cells;
            cells.reserve(static_cast<std::size_t>(columns_));
            for (int c = column_; c < column_ + columns_; ++c)
                cells.push_back(sheet.cell(r, c));
            rows.emplace_back(std::move(cells));
        }
        return Variant(std::move(rows));
    }

    int index0_, row_, rows_, column_, columns_;
};

// "B12" as row 12, column 2 ("$" signs allowed); false for anything else.
bool parseA1(QStringView text, int& row, int& column)
{
    qsizetype i = 0;
    if (i < text.size() && text[i] == u'$')
        ++i;
    long c = 0;
    for (; i < text.size() && text[i].isLetter() && text[i].unicode() < 0x80; ++i) {
        // Letters are digits in base 26 with A as 1: "AB" gives 1, then 1 * 26 + 2 = 28. The limit
        // is tested at each letter, so a long run of letters ends early and c cannot overflow.
        c = c * 26 + (text[i].toUpper().unicode() - u'A' + 1);
        if (c > spreadsheet::MaxSheetColumns)
            return false;
    }
    if (c == 0)
        return false;
    if (i < text.size() && text[i] == u'$')
        ++i;
    bool ok = false;
    const long r = text.mid(i).toLong(&ok);
    // toLong would also take a sign or leading blanks, so "B+5" is refused by looking at the first
    // character itself. That test comes last: after an empty rest, ok is false and text[i] is not
    // touched.
    if (!ok || r < 1 || r > spreadsheet::MaxSheetRows || !text[i].isDigit())
        return false;
    row = static_cast<int>(r);
    column = static_cast<int>(c);
    return true;
}

class WorksheetObject final : public BookObject {
public:
    WorksheetObject(InstancePtr instance, std::shared_ptr<OpenBook> book, int index0)
        : BookObject(std::move(instance), std::move(book)), index0_(index0) {}

protected:
    QString objectName() const override { return QStringLiteral("Worksheet"); }
    OleVariant member_(const QString& m, const OleArgs& a) override
    {
        // The name needs no cells: a sheet read on demand is not read for it.
        if (is(m, "Name")) {
            expectArgs(m, a, 0, 0);
            return workbook().sheetName(index0_);
        }
        if (is(m, "Range"))
            return range(m, a);
        // Fetching the sheet also raises the error for a closed workbook, so the members below
        // need no check of their own.
        const Sheet& sheet = workbook().sheet(index0_);
        if (is(m, "Cells")) {
            expectArgs(m, a, 2, 2);
            const int row = intArg(m, a, 0), column = intArg(m, a, 1);
            // Both numbers count from 1. They are checked before the cell is looked up, and the
            // answer is the cell's value, not a Range object.
            if (row < 1 || row > spreadsheet::MaxSheetRows || column < 1 || column > spreadsheet::MaxSheetColumns)
                throw Exception(QStringLiteral("单元格位置（第%1行，第%2列）超出工作表范围").arg(row).arg(column));
            return sheet.cell(row, column);
        }
        expectArgs(m, a, 0, 0);
        if (is(m, "Index"))
            return index0_ + 1;
        if (is(m, "UsedRange")) {
            // An empty sheet's used range is its first cell, as spreadsheet applications say.
            if (sheet.rowCount() == 0 || sheet.columnCount() == 0)
                return OleVariant(std::make_shared<RangeObject>(instance_, book_, index0_, 1, 1, 1, 1));
            // A used area of 10 rows from row 3 becomes rows 3 to 12; it need not start at A1.
            return OleVariant(std::make_shared<RangeObject>(instance_, book_, index0_, sheet.firstRow(), sheet.rowCount(),
                                                            sheet.firstColumn(), sheet.columnCount()));
        }
        unknownMember(m);
    }

    // Range("A6:I1005") or Range("A6"): the cells between two corners, in either order.
    OleVariant range(const QString& m, const OleArgs& a)
    {
        expectArgs(m, a, 1, 1);
        const QString address = valueArg(m, a, 0).toString();
        // A lone address gives one corner that serves as both ends. split returns at least one
        // part, even for an empty text, so front and back exist.
        const QStringList corners = address.split(u':');
        int r1 = 0, c1 = 0, r2 = 0, c2 = 0;
        if (corners.size() > 2 || !parseA1(corners.front(), r1, c1) || !parseA1(corners.back(), r2, c2))
            throw Exception(QStringLiteral("单元格区域“%1”无效").arg(shownValue(address)));
        // "C5:A2" gives rows 2 to 5 and columns 1 to 3: the smaller corner is the start, and both
        // ends count, hence the + 1.
        return OleVariant(std::make_shared<RangeObject>(instance_, book_, index0_, std::min(r1, r2), std::abs(r2 - r1) + 1,
                                                        std::min(c1, c2), std::abs(c2 - c1) + 1));
    }

private:
    int index0_;
};

class SheetsObject final : public BookObject {
public:
    using BookObject::BookObject;

    // Item by number (from 1) or by name (without regard to case).
    OleVariant item(const QString& m, const Variant& index)
    {
        const spreadsheet::Workbook& book = workbook();
        // A text is a name even when it looks like a number: "2" finds a sheet called 2, not the
        // second one.
        if (index.isString()) {
            for (int i = 0; i < book.sheetCount(); ++i)
                if (book.sheetName(i).compare(index.stringRef(), Qt::CaseInsensitive) == 0)
                    return OleVariant(std::make_shared<WorksheetObject>(instance_, book_, i));
            outOfRange(QStringLiteral("工作表集合"), index);
        }
        // Wrapped as a one-argument list so that intArg does the conversion and reports a mismatch
        // under the member's name; 2.4 is taken as 2.
        const int i = intArg(m, {OleVariant(index)}, 0);
        if (i < 1 || i > book.sheetCount())
            outOfRange(QStringLiteral("工作表集合"), index);
        return OleVariant(std::make_shared<WorksheetObject>(instance_, book_, i - 1));
    }

protected:
    QString objectName() const override { return QStringLiteral("Sheets"); }
    OleVariant member_(const QString& m, const OleArgs& a) override
    {
        if (is(m, "Count")) {
            expectArgs(m, a, 0, 0);
            return workbook().sheetCount();
        }
        if (is(m, "Item")) {
            expectArgs(m, a, 1, 1);
            return item(m, valueArg(m, a, 0));
        }
        unknownMember(m);
    }
};

class WorkbookObject final : public BookObject {
public:
    using BookObject::BookObject;

protected:
    QString objectName() const override { return QStringLiteral("Workbook"); }
    OleVariant member_(const QString& m, const OleArgs& a) override
    {
        if (is(m, "Sheets") || is(m, "Worksheets")) {
            expectArgs(m, a, 0, 1);
            // Called only for its check: the collection of a closed workbook is refused here
            // rather than at its first use.
            workbook();
            auto sheets = std::make_shared<SheetsObject>(instance_, book_);
            if (a.empty())
                return OleVariant(sheets);
            return sheets->item(m, valueArg(m, a, 0));
        }
        if (is(m, "Close")) {
            expectArgs(m, a, 0, 1); // SaveChanges: we never save
            workbook();
            close();
            return {};
        }
        expectArgs(m, a, 0, 0);
        if (is(m, "Saved"))
            return workbook(), book_->saved;
        if (is(m, "Name"))
            return workbook(), QFileInfo(book_->path).fileName();
        if (is(m, "FullName"))
            return workbook(), QFileInfo(book_->path).absoluteFilePath();
        unknownMember(m);
    }
    void put_(const QString& m, const OleArgs& a, const OleVariant& value) override
    {
        if (is(m, "Saved")) {
            expectArgs(m, a, 0, 0);
            workbook();
            book_->saved = value.toBool();
            return;
        }
        if (is(m, "Sheets") || is(m, "Worksheets") || is(m, "Name") || is(m, "FullName") || is(m, "Close"))
            readOnly(m);
        unknownMember(m);
    }

private:
    void close()
    {
        book_->closed = true;
        book_->book.reset();
        auto& books = instance_->books;
        // book_ keeps the record alive while the list drops it, so the remaining handles can still
        // read closed and path.
        books.erase(std::remove(books.begin(), books.end(), book_), books.end());
        // With A, B and C open and C active, closing C makes B active; closing A leaves C active.
        if (instance_->active == book_)
            instance_->active = books.empty() ? nullptr : books.back();
    }
};

class WorkbooksObject final : public InstanceObject {
public:
    using InstanceObject::InstanceObject;

    OleVariant item(const QString& m, const Variant& index)
    {
        const auto& books = instance_->books;
        if (index.isString()) {
            // Compared by file name without folder; of two books with the same name the one opened
            // first is found.
            for (const auto& b : books)
                if (QFileInfo(b->path).fileName().compare(index.stringRef(), Qt::CaseInsensitive) == 0)
                    return OleVariant(std::make_shared<WorkbookObject>(instance_, b));
            outOfRange(QStringLiteral("工作簿集合"), index);
        }
        const int i = intArg(m, {OleVariant(index)}, 0);
        // Numbers follow the order of opening and shift down when an earlier book is closed.
        if (i < 1 || i > static_cast<int>(books.size()))
            outOfRange(QStringLiteral("工作簿集合"), index);
        return OleVariant(std::make_shared<WorkbookObject>(instance_, books[static_cast<std::size_t>(i - 1)]));
    }

protected:
    QString objectName() const override { return QStringLiteral("Workbooks"); }
    OleVariant member_(const QString& m, const OleArgs& a) override
    {
        if (is(m, "Open")) {
            expectArgs(m, a, 1, 15); // further arguments (ReadOnly, Password ...) are not used
            const QString path = valueArg(m, a, 0).toString();
            auto book = std::make_shared<OpenBook>();
            // If opening raises an error, neither the list nor the active book has changed yet.
            // The path is not looked up among the open books, so opening it twice gives two
            // independent entries.
            book->book = spreadsheet::openWorkbook(path, instance_->reading);
            book->path = path;
            instance_->books.push_back(book);
            instance_->active = book;
            return OleVariant(std::make_shared<WorkbookObject>(instance_, book));
        }
        if (is(m, "Close")) {
            expectArgs(m, a, 0, 0);
            instance_->closeAll();
            return {};
        }
        if (is(m, "Count")) {
            expectArgs(m, a, 0, 0);
            return static_cast<int>(instance_->books.size());
        }
        if (is(m, "Item")) {
            expectArgs(m, a, 1, 1);
            return item(m, valueArg(m, a, 0));
        }
        unknownMember(m);
    }
};

class ApplicationObject final : public InstanceObject {
public:
    using InstanceObject::InstanceObject;

protected:
    QString objectName() const override { return QStringLiteral("Application"); }
    OleVariant member_(const QString& m, const OleArgs& a) override
    {
        if (is(m, "WorkBooks")) {
            expectArgs(m, a, 0, 1);
            auto books = std::make_shared<WorkbooksObject>(instance_);
            if (a.empty())
                return OleVariant(books);
            return books->item(m, valueArg(m, a, 0));
        }
        expectArgs(m, a, 0, 0);
        if (is(m, "ActiveWorkBook")) {
            if (!instance_->active)
                return {}; // nothing, as the application says when no workbook is open
            return OleVariant(std::make_shared<WorkbookObject>(instance_, instance_->active));
        }
        if (is(m, "Visible"))
            return instance_->visible;
        if (is(m, "DisplayAlerts"))
            return instance_->displayAlerts;
        if (is(m, "ReadColumns"))
            return instance_->reading.lastColumn;
        if (is(m, "ReadSheetsOnDemand"))
            return instance_->reading.sheetsOnDemand;
        if (is(m, "Quit")) {
            // After this each call on any object of the instance fails in checkAlive, a second
            // Quit included.
            instance_->closeAll();
            instance_->quit = true;
            return {};
        }
        unknownMember(m);
    }
    void put_(const QString& m, const OleArgs& a, const OleVariant& value) override
    {
        expectArgs(m, a, 0, 0);
        // Visible is kept but changes nothing: the server has no window of its own.
        if (is(m, "Visible")) {
            instance_->visible = value.toBool();
            return;
        }
        if (is(m, "DisplayAlerts")) {
            instance_->displayAlerts = value.toBool();
            return;
        }
        if (is(m, "ReadColumns")) {
            // value() refuses an object. The range is checked before storing, so a bad number
            // leaves the old setting in place.
            const int columns = value.value().toInt();
            if (columns < 0 || columns > spreadsheet::MaxSheetColumns)
                throw Exception(QStringLiteral("ReadColumns的值%1超出范围（0到%2）").arg(columns).arg(spreadsheet::MaxSheetColumns));
            instance_->reading.lastColumn = columns;
            return;
        }
        if (is(m, "ReadSheetsOnDemand")) {
            instance_->reading.sheetsOnDemand = value.toBool();
            return;
        }
        if (is(m, "WorkBooks") || is(m, "ActiveWorkBook") || is(m, "Quit"))
            readOnly(m);
        unknownMember(m);
    }
};

} // namespace

OleVariant createSpreadsheetApplication()
{
    // Each application gets its own Instance, so Quit in one leaves the workbooks of the others
    // open.
    return OleVariant(std::make_shared<ApplicationObject>(std::make_shared<Instance>()));
}

} // namespace kx
