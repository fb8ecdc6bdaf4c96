#pragma once

#include "platform/core/base/Event.h"

#include <QString>

namespace kx {

class TBaseListFrame;
class TColumnEh;

// The frame's columns: finding or adding a column by field, the column specification language
// ("Width=30;Title=X;Checkbox=true;Index=0"), fitting a column to its text, and the "显示" menu
// in the grid's popup menu that shows and hides columns.
class ListFrameColumns {
public:
    explicit ListFrameColumns(TBaseListFrame& frame);
    ListFrameColumns(const ListFrameColumns&) = delete;
    ListFrameColumns& operator=(const ListFrameColumns&) = delete;

    TColumnEh* find(const QString& fieldName, bool autoCreate);
    void applySpec(TColumnEh* column, const QString& spec);
    void autoWidth(TColumnEh* column);

    bool menuOn() const { return menuOn_; }
    void setMenuOn(bool on);
    // Before the popup menu shows: the menu's earlier handler, then the "显示" items.
    void menuPopup(QObject* sender);
    void menuItemClick(QObject* sender);

private:
    TBaseListFrame& frame_;
    bool menuOn_ = false;
    // The popup menu's before-showing handler that ours replaced.
    TNotifyEvent oldOnPopup_;
};

} // namespace kx
