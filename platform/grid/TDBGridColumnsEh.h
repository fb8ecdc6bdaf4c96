#pragma once

#include <QObject>
#include <vector>

#include "kxplatform_export.h"

namespace kx {

class TColumnEh;
class TDBGridEh;

// The columns of a TDBGridEh, in display order. Owns its columns.
class KXPLATFORM_EXPORT TDBGridColumnsEh : public QObject {
    Q_OBJECT
public:
    explicit TDBGridColumnsEh(TDBGridEh* grid);
    ~TDBGridColumnsEh() override;

    TDBGridEh* grid() const { return grid_; }

    int count() const { return static_cast<int>(items_.size()); }
    TColumnEh* items(int index) const { return items_.at(index); }
    TColumnEh* operator[](int index) const { return items_.at(index); }
    int indexOf(const TColumnEh* column) const;

    // A new column at the end, or at index (0 <= index <= count).
    TColumnEh* add();
    TColumnEh* insert(int index);
    // Moves a column to another position; out-of-range positions are ignored.
    void move(int from, int to);
    // Destroys the column at index (same as deleting the column).
    void remove(int index);
    void clear();

signals:
    // Columns were added, removed or moved, or a column changed.
    void structureChanged();
    void columnChanged(TColumnEh* column);

private:
    friend class TColumnEh;
    void attach(TColumnEh* column, int index);
    void detach(TColumnEh* column);

    TDBGridEh* grid_;
    std::vector<TColumnEh*> items_;
    bool clearing_ = false;
};

} // namespace kx
