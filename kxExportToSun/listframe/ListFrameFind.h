#pragma once

#include <QString>

class QObject;

namespace kx {

class TBaseListFrame;
class TkxFindDialog;

// The find command: the dialog over the grid's searchable columns, the search step from the
// record after the current one, and the step again with the last text and range (F3).
class ListFrameFind {
public:
    explicit ListFrameFind(TBaseListFrame& frame);
    ListFrameFind(const ListFrameFind&) = delete;
    ListFrameFind& operator=(const ListFrameFind&) = delete;

    // True while acFind has its execute handler.
    bool enabled() const;
    void setEnabled(bool on);
    const QString& text() const { return text_; }
    const QString& range() const { return range_; }

    void openDialog();
    // One step with the dialog's text and range; nothing found is said in the dialog.
    void step(TkxFindDialog* dialog);
    // The last step again; without a last text the dialog opens.
    void next(QObject* sender);
    // Whether "查找下一个" can run now.
    bool nextPossible() const;

private:
    // One step with text_ and range_; true when it moved to a record holding the text, false
    // when it returned to the start.
    bool findNextRecord();

    TBaseListFrame& frame_;
    QString range_;
    QString text_;
};

} // namespace kx
