// The window's layout: every control with its parent, position, size, caption and settings.
#include "kxExportToSun/window/FrmExpVouchersToSun.h"

#include "kxExportToSun/listframe/Base_ListFrame.h"
#include "kxExportToSun/services/kxLibServices.h"
#include "kxExportToSun/window/VoucherColumns.h"
#include "kxExportToSun/window/VoucherTally.h"
#include "platform/data/TADODataSet.h"
#include "platform/data/TDataSource.h"
#include "platform/grid/TDBGridEh.h"
#include "platform/widgets/DesignWidth.h"
#include "platform/widgets/TDatePicker.h"
#include "platform/widgets/TFilenameEdit.h"
#include "platform/widgets/TGlyphButton.h"
#include "platform/widgets/TStatusLine.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace kx {

namespace {
QFont songTi9()
{
    QFont f(QStringLiteral("宋体"));
    f.setPointSize(9);
    return f;
}

// Returns the widget itself, so that creating, naming and placing fit in one expression and the
// concrete type is kept. The position is relative to the parent the widget was built with. For
// widgets later added to a box layout, the layout takes over the geometry.
template<typename W>
W* place(W* widget, const char* name, int left, int top, int width, int height)
{
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(left, top, width, height);
    return widget;
}

QLabel* label(QWidget* parent, const char* name, const QString& caption, int left, int top,
              int width, int height)
{
    auto* l = place(new QLabel(caption, parent), name, left, top, width, height);
    // Plain text keeps Qt from guessing at markup when a caption happens to contain tags.
    l->setTextFormat(Qt::PlainText);
    return l;
}

TGlyphButton* glyphButton(QWidget* parent, const char* name, const QString& caption, int left,
                          int top, int width, int height)
{
    auto* b = place(new TGlyphButton(parent), name, left, top, width, height);
    b->setText(caption);
    b->setAutoDefault(false);
    return b;
}
} // namespace

void TFrmExpVouchersToSun::createComponents()
{
    setObjectName(QStringLiteral("FrmExpVouchersToSun"));
    setCaption(kCaption);
    setFont(songTi9());
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // pnl1: the command bar along the top edge, without a bevel; its controls sit at fixed
    // positions.
    pnl1 = place(new QFrame(this), "pnl1", 0, 0, 971, 117);
    pnl1->setFrameShape(QFrame::NoFrame);
    pnl1->setFixedHeight(117);
    outer->addWidget(pnl1);

    lb1 = label(pnl1, "lb1", QStringLiteral("选择科目对应关系"), 19, 16, 96, 12);
    fedtPath1 = place(new TFilenameEdit(pnl1), "fedtPath1", 119, 12, 333, 21);
    // Every kind the import reads comes first, so that a new .xlsx is seen at once.
    fedtPath1->setFilter(QStringLiteral("可导入的文件|*.xlsx;*.xlsm;*.xls;*.ods;*.csv;*.dbf|"
                                        "excel文件|*.xls|dbf文件|*.dbf|所有文件|*"));
    btn1 = glyphButton(pnl1, "btn1", QStringLiteral("导入"), 459, 9, 81, 25);
    btn1->setGlyph(QStringLiteral(":/kx/glyphs/import.png"));
    btn1->setModalResult(mrOk);
    btn1->OnClick = TNotifyEvent::bind(this, &TFrmExpVouchersToSun::btn1Click);
    lb2 = label(pnl1, "lb2", QStringLiteral("选择账套"), 67, 50, 48, 12);
    cbbztbh = place(new TkxCheckComboBox(pnl1), "cbbztbh", 119, 48, 333, 20);
    cbbztbh->setFont(songTi9());
    cbbztbh->setCurrentIndex(-1);
    btn2 = glyphButton(pnl1, "btn2", QStringLiteral("生成"), 460, 45, 80, 25);
    btn2->setGlyph(QStringLiteral(":/kx/glyphs/generate.png"));
    btn2->OnClick = TNotifyEvent::bind(this, &TFrmExpVouchersToSun::btn2Click);
    lb3 = label(pnl1, "lb3", QStringLiteral("日期"), 85, 84, 24, 12);
    dtpBegin = place(new TDatePicker(pnl1), "dtpBegin", 120, 80, 110, 20);
    lb4 = label(pnl1, "lb4", QStringLiteral("-"), 234, 84, 6, 12);
    dtpEnd = place(new TDatePicker(pnl1), "dtpEnd", 245, 80, 110, 20);
    btn3 = glyphButton(pnl1, "btn3", QStringLiteral("导出"), 460, 81, 81, 25);
    btn3->setGlyph(QStringLiteral(":/kx/glyphs/export.png"),
                   QStringLiteral(":/kx/glyphs/export_disabled.png"));

    // pnl2: fills the rest; the view the export hands to the report library.
    pnl2 = place(new QFrame(this), "pnl2", 0, 117, 971, 412);
    pnl2->setFrameStyle(QFrame::Panel | QFrame::Raised);
    pnl2->setLineWidth(1);
    outer->addWidget(pnl2, 1);
    auto* inner = new QVBoxLayout(pnl2);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->setSpacing(0);

    lb6 = label(pnl2, "lb6", QStringLiteral("lb6"), 1, 1, 969, 0);
    lb6->setVisible(false);
    lb6->setFixedHeight(0);
    inner->addWidget(lb6);

    dsHylb = new TADODataSet(this);
    dsHylb->setObjectName(QStringLiteral("dsHylb"));

    BaseListFrame1 = place(new TBaseListFrame(pnl2), "BaseListFrame1", 1, 1, 969, 410);
    inner->addWidget(BaseListFrame1, 1);
    BaseListFrame1->dsData->setDataSet(dsHylb);
    setupVoucherColumns();
    createUnmappedLineMarks();

    // Outside pnl2, which is what the export hands on.
    sbStatus = new TStatusLine(this);
    sbStatus->setObjectName(QStringLiteral("sbStatus"));
    outer->addWidget(sbStatus);

    // Tab follows the layout: the workbook, its import, the ledger sets and period, the
    // commands, the grid.
    const QList<QWidget*> tabOrder = {fedtPath1->lineEdit(), fedtPath1->browseButton(), btn1, cbbztbh,
                                      dtpBegin, dtpEnd, btn2, btn3, BaseListFrame1->DBGridEh1};
    for (qsizetype i = 1; i < tabOrder.size(); ++i)
        setTabOrder(tabOrder[i - 1], tabOrder[i]);

    setBounds(364, 186, 979, 563);
}

void TFrmExpVouchersToSun::setupVoucherColumns()
{
    TDBGridEh* grid = BaseListFrame1->DBGridEh1;
    TFont font(songTi9());
    grid->setTitleFont(font);
    grid->setFooterFont(font);
    // Amounts, rates and dates show whole whatever the period brings; texts keep the layout's.
    grid->setWidensFigureColumns(true);
    TDBGridColumnsEh* columns = grid->columns();
    columns->clear();
    for (const VoucherColumn& c : VoucherColumns) {
        TColumnEh* column = columns->add();
        column->setFieldName(QString::fromLatin1(c.field));
        if (c.title)
            column->title().setCaption(QString::fromUtf8(c.title));
        column->title().setAlignment(TAlignment::taCenter);
        // Scaled to the font the grid draws with, so that figures fit as they did.
        column->setWidth(scaledDesignWidth(c.width, grid->font(), grid));
        if (column->fieldName().compare(VoucherCodeField, Qt::CaseInsensitive) == 0)
            bindUnmappedCodeColumn(column);
    }
}

} // namespace kx
