/*
 * Finds, adds and configures grid columns, and keeps a popup submenu with one checkable item per
 * column title. A specification string is split into key and value pairs, which are applied to the
 * column from left to right. For the menu, setMenuOn hooks the popup's handler, menuPopup builds
 * or refreshes the items just before they show, and menuItemClick acts on the column index and
 * check mark that menuPopup left on the item. The frame's handlers are bound as events, and the
 * handler they replace is kept in oldOnPopup_ so that it can be called and later restored.
 */
#include "kxExportToSun/listframe/ListFrameColumns.h"

#include "kxExportToSun/listframe/Base_ListFrame.h"

#include "platform/core/values/AsciiCase.h"
#include "kxExportToSun/listframe/ListSplitting.h"
#include "kxExportToSun/listframe/MouseCaptureScope.h"
#include "packages/kxLib/StrToArray.h"
#include "platform/components/TMenuItem.h"
#include "platform/components/TPopupMenu.h"
#include "platform/widgets/Screen.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <algorithm>
#include <cstdint>
#include <optional>

namespace kx {

namespace {

const QString kShowCaption = QStringLiteral("显示");
const QString kLine = QStringLiteral("-");
constexpr int kMaxColumnWidth = 32767;

// Gives nothing for text that is not entirely a decimal integer or does not fit an int, such as
// "30.5", so each caller picks its own fallback.
std::optional<int> wholeNumber(const QString& text)
{
    bool ok = false;
    const int n = text.toInt(&ok, 10);
    return ok ? std::optional<int>(n) : std::nullopt;
}

// A number (non-zero is true) or TRUE / FALSE in any case.
std::optional<bool> booleanValue(const QString& text)
{
    if (ascii::equalsNoCase(text, u"TRUE"))
        return true;
    if (ascii::equalsNoCase(text, u"FALSE"))
        return false;
    // Integers are tried before fractions, so "0" is false here, while "0.5" falls through to the
    // double test and is true.
    bool ok = false;
    const qlonglong n = text.toLongLong(&ok, 10);
    if (ok)
        return n != 0;
    const double d = text.toDouble(&ok);
    if (ok)
        return d != 0.0;
    return std::nullopt;
}

// Written width scaled to the screen: the product in 64 bits, so that no written number can
// overflow, then kept within what a column can be.
int scaledWidth(int written)
{
    // At 120 pixels per inch a written 33 becomes 3960 / 96 = 41.25, cut to 41. A negative width
    // ends up as 0.
    const std::int64_t product = static_cast<std::int64_t>(written) * Screen::pixelsPerInch();
    const auto scaled = static_cast<std::int64_t>(static_cast<double>(product) / 96.0);
    return static_cast<int>(std::clamp<std::int64_t>(scaled, 0, kMaxColumnWidth));
}

// Captions are compared in this form, so "&Show" and "Show" count as the same item.
QString withoutAccelerators(const QString& caption)
{
    QString out = caption;
    out.remove(u'&');
    return out;
}

// A menu path's captions: the path is trimmed as a whole, its segments are not.
QStringList menuPathSegments(const QString& path)
{
    const QString trimmed = trimListBlanks(path);
    return trimmed.isEmpty() ? QStringList() : StrToArray(trimmed, QStringLiteral("|"));
}

// Looks only at direct children and returns the first match, ignoring case and accelerator marks.
TMenuItem* childByCaption(TMenuItem* parent, const QString& caption)
{
    const QString wanted = withoutAccelerators(caption);
    for (TMenuItem* item : parent->items()) {
        if (withoutAccelerators(item->caption()).compare(wanted, Qt::CaseInsensitive) == 0)
            return item;
    }
    return nullptr;
}

// The path of a column's item in the "显示" menu.
QString columnItemPath(TColumnEh* column) { return kShowCaption + u'|' + column->title().caption(); }

} // namespace

ListFrameColumns::ListFrameColumns(TBaseListFrame& frame) : frame_(frame) {}

// ---- column specification -------------------------------------------------------------------

void ListFrameColumns::applySpec(TColumnEh* column, const QString& spec)
{
    if (!column || spec.isEmpty())
        return;
    // Keys and values are upper-cased together, so the literals compared below must be in
    // capitals.
    const QString text = ascii::upper(spec);
    // A single semicolon anywhere makes it the separator, which lets a value hold commas:
    // "Title=A,B;Width=30" has two items, "Width=30,Index=0" also two.
    const QChar separator = text.contains(u';') ? u';' : u',';
    for (const QString& item : splitListItems(text, separator)) {
        // Only the first equals sign splits, so "Title=A=B" gives the caption "A=B". An item
        // without one is skipped.
        const qsizetype eq = item.indexOf(u'=');
        if (eq < 0)
            continue;
        const QString key = item.left(eq);
        const QString value = trimListBlanks(item.mid(eq + 1));
        // An empty value changes nothing; "Title=" does not clear the caption.
        if (value.isEmpty())
            continue;
        if (key == u"WIDTH") {
            column->setWidth(scaledWidth(wholeNumber(value).value_or(column->width())));
        } else if (key == u"TITLE") {
            column->title().setCaption(value);
        } else if (key == u"ALIGNMENT" || key == u"ALIGN") {
            // A substring is enough, so both "left" and "taLeftJustify" work. Any other word
            // leaves the alignment as it was.
            if (value.contains(u"LEFT"))
                column->setAlignment(TAlignment::taLeftJustify);
            else if (value.contains(u"RIGHT"))
                column->setAlignment(TAlignment::taRightJustify);
            else if (value.contains(u"CENTER"))
                column->setAlignment(TAlignment::taCenter);
        } else if (key == u"WORDWRAP") {
            if (const auto on = booleanValue(value))
                column->setWordWrap(*on);
        } else if (key == u"CHECKBOX" || key == u"CHECKBOXS") {
            if (const auto on = booleanValue(value))
                column->setCheckboxes(*on);
        } else if (key == u"AUTOWIDTH") {
            // The fitting happens at once, with the caption and word settings of that moment. A
            // Title written after AutoWidth is therefore not measured, and a Width written after
            // it replaces the fitted one.
            if (const auto on = booleanValue(value)) {
                column->setAutoFitColWidth(*on);
                if (*on)
                    autoWidth(column);
            }
        } else if (key == u"INDEX") {
            // An unreadable number becomes -1 and is dropped by the range check, like an index
            // past the last column.
            const int index = wholeNumber(value).value_or(-1);
            if (index >= 0 && index < column->collection()->count())
                column->setIndex(index);
        }
    }
}

// Sets the width to the widest of the title and the cells in view, plus a fixed margin of 8
// pixels. A column of another grid is ignored, because the fonts and rows measured are those of
// the frame's grid.
void ListFrameColumns::autoWidth(TColumnEh* column)
{
    TDBGridEh* grid = frame_.DBGridEh1;
    if (!column || !column->collection() || column->collection()->grid() != grid)
        return;
    const QFontMetrics titleMetrics(grid->titleFont());
    const QFontMetrics cellMetrics(grid->cellFont());
    constexpr int margins = 2 * 2 + 4;
    int width = titleMetrics.horizontalAdvance(column->title().caption()) + margins;
    // Only the rows in view are measured: a long list is never read whole for this.
    const int firstRow = grid->rowAt(0);
    // A negative row means that none is in view; the title alone then decides the width.
    if (firstRow >= 0) {
        int lastRow = grid->rowAt(grid->viewport()->height() - 1);
        // No row at the bottom edge means the rows end above it, so the model's last row closes
        // the range.
        if (lastRow < 0)
            lastRow = grid->model() ? grid->model()->rowCount() - 1 : firstRow;
        // Rows count from 0 here but displayText is given numbers from 1, hence row + 1.
        for (int row = firstRow; row <= lastRow; ++row)
            width = std::max(width, cellMetrics.horizontalAdvance(column->displayText(row + 1)) + margins);
    }
    column->setWidth(std::clamp(width, 0, kMaxColumnWidth));
}

// Field names match without regard to case, and the first match wins. Without one, the result is
// null unless autoCreate is set; an added column gets its field name and a centred title, and
// further settings are left to the caller.
TColumnEh* ListFrameColumns::find(const QString& fieldName, bool autoCreate)
{
    TDBGridEh* grid = frame_.DBGridEh1;
    TDBGridColumnsEh* columns = grid->columns();
    for (int i = 0; i < columns->count(); ++i) {
        if (ascii::equalsNoCase(columns->items(i)->fieldName(), fieldName))
            return columns->items(i);
    }
    if (!autoCreate)
        return nullptr;
    TColumnEh* column = columns->add();
    column->setFieldName(fieldName);
    column->title().setAlignment(TAlignment::taCenter);
    return column;
}

// ---- menu items by path ---------------------------------------------------------------------

TMenuItem* GetMenuItemByPath(TPopupMenu* menu, const QString& path, bool autoCreate,
                             const TNotifyEvent& onClick)
{
    // Walks the path one level at a time from the menu's root: "A|B" looks for A there, then for B
    // under A. With autoCreate each missing level is added; otherwise the first missing one ends
    // the search with null.
    const QStringList segments = menuPathSegments(path);
    if (!menu || segments.isEmpty())
        return nullptr;
    TMenuItem* item = menu->items();
    for (const QString& segment : segments) {
        // Levels created before an empty segment stay in the menu.
        if (segment.isEmpty())
            return nullptr;
        TMenuItem* child = childByCaption(item, segment);
        if (!child) {
            if (!autoCreate)
                return nullptr;
            child = new TMenuItem(menu);
            child->setCaption(segment);
            item->add(child);
        }
        item = child;
    }
    // The handler is replaced on an item that already existed too, so passing an empty event
    // clears it. Intermediate levels keep theirs.
    item->OnClick = onClick;
    return item;
}

// ---- the "显示" menu --------------------------------------------------------------------------

void ListFrameColumns::setMenuOn(bool on)
{
    TDBGridEh* grid = frame_.DBGridEh1;
    if (on == menuOn_)
        return;
    menuOn_ = on;
    TPopupMenu* menu = grid->popupMenu();
    const TNotifyEvent own = TNotifyEvent::bind(&frame_, &TBaseListFrame::ColumnMenuPopup);
    if (on) {
        // Our handler can still be installed from an earlier time, because switching off leaves it
        // while sorting is enabled. Saving it as the old one would lose the owner's handler and
        // make the popup call itself.
        if (!menu || menu->OnPopup == own)
            return;
        oldOnPopup_ = menu->OnPopup;
        menu->OnPopup = own;
        return;
    }
    // A handler the owner installed after ours stays; only our own is taken back.
    if (menu && !frame_.sortEnabled() && menu->OnPopup == own) {
        menu->OnPopup = oldOnPopup_;
        oldOnPopup_.clear();
    }
    // The submenu and the line before it are hidden, not deleted; menuPopup finds them again and
    // shows them. A null menu yields null here, so the block is skipped.
    if (TMenuItem* show = GetMenuItemByPath(menu, kShowCaption, false, TNotifyEvent())) {
        TMenuItem* top = menu->items();
        const int at = top->indexOf(show);
        if (at > 0 && top->item(at - 1)->caption() == kLine)
            top->item(at - 1)->setVisible(false);
        show->setVisible(false);
    }
}

void ListFrameColumns::menuPopup(QObject* sender)
{
    TDBGridEh* grid = frame_.DBGridEh1;
    // The earlier handler runs even with the column menu off, since ours may remain installed for
    // sorting.
    if (oldOnPopup_)
        oldOnPopup_(sender);
    if (!menuOn_)
        return;
    TPopupMenu* menu = grid->popupMenu();
    TMenuItem* show = GetMenuItemByPath(menu, kShowCaption, true, TNotifyEvent());
    if (!show)
        return;
    show->setVisible(true);
    TMenuItem* top = menu->items();
    const int at = top->indexOf(show);
    // An item at the very top needs no line above it. Otherwise an existing line is reused, so
    // repeated popups do not pile up lines.
    if (at > 0) {
        TMenuItem* before = top->item(at - 1);
        if (before->caption() == kLine) {
            before->setVisible(true);
        } else {
            auto* line = new TMenuItem(menu);
            line->setCaption(kLine);
            top->insert(at, line);
        }
    }
    const TNotifyEvent click = TNotifyEvent::bind(&frame_, &TBaseListFrame::ColumnMenuItemClick);
    TDBGridColumnsEh* columns = grid->columns();
    for (int i = 0; i < columns->count(); ++i) {
        TColumnEh* column = columns->items(i);
        TMenuItem* item = GetMenuItemByPath(menu, columnItemPath(column), true, click);
        if (!item)
            continue;
        // menuItemClick relies on both values. They are renewed at each popup, so moved or hidden
        // columns are picked up.
        item->setTag(i);
        item->setChecked(column->visible());
    }
}

// Toggles the column an item stands for. The grid is taken from the menu the item belongs to, and
// the index is checked again because columns may have gone since the popup.
void ListFrameColumns::menuItemClick(QObject* sender)
{
    MouseCaptureScope capture(&frame_);
    auto* item = qobject_cast<TMenuItem*>(sender);
    if (!item || item->tag() < 0)
        return;
    TPopupMenu* menu = item->menu();
    auto* grid = menu ? qobject_cast<TDBGridEh*>(menu->popupComponent()) : nullptr;
    if (!grid || item->tag() >= grid->columns()->count())
        return;
    TDBGridColumnsEh* columns = grid->columns();
    TColumnEh* column = columns->items(item->tag());
    // The item stands for the column it was made for: when another column has taken its
    // place since the last popup, the click must not hide or show that other column. The
    // caption is compared as the popup made it from the column's title.
    const QStringList path = menuPathSegments(columnItemPath(column));
    // A title such as "A|B" nests its item one level deeper, so only the last segment can equal
    // the item's caption.
    if (path.isEmpty()
        || withoutAccelerators(path.last()).compare(withoutAccelerators(item->caption()), Qt::CaseInsensitive) != 0)
        return;
    // Hiding the only visible column is refused, so a click here cannot leave the grid without
    // columns.
    if (item->checked()) {
        bool anotherVisible = false;
        for (int i = 0; i < columns->count() && !anotherVisible; ++i)
            anotherVisible = i != item->tag() && columns->items(i)->visible();
        if (!anotherVisible)
            return;
    }
    // The mark set at popup time decides the direction: a checked item hides its column, an
    // unchecked one shows it.
    column->setVisible(!item->checked());
}

} // namespace kx
