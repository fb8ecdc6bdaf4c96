// Lines without a target code in the export window, on real widgets with a stand-in back office:
// the status line's count, the warning cell with its tool tip, the step to the next such line
// (Ctrl+U, the popup menu, the status line) and the question before "导出".
#include "WindowTestScope.h"

#include "kxExportToSun/export/TRepExportExcel.h"
#include "kxExportToSun/listframe/Base_ListFrame.h"
#include "kxExportToSun/window/FrmExpVouchersToSun.h"
#include "kxExportToSun/window/UnmappedLines.h"
#include "kxExportToSun/window/VoucherTally.h"
#include "packages/kxLib/IniFile.h"
#include "packages/kxLib/MsgBox.h"
#include "packages/kxLib/TkxCheckComboBox.h"
#include "packages/kxmoLib/BackOfficeConnection.h"
#include "platform/components/TAction.h"
#include "platform/components/TApplication.h"
#include "platform/components/TMenuItem.h"
#include "platform/components/TPopupMenu.h"
#include "platform/data/TADODataSet.h"
#include "platform/data/TField.h"
#include "platform/grid/TDBGridEh.h"
#include "platform/spreadsheet/readers/ZipPackage.h"
#include "platform/widgets/TGlyphButton.h"
#include "platform/widgets/TSaveDialog.h"
#include "platform/widgets/TStatusLine.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QHelpEvent>
#include <QMenu>
#include <QToolTip>
#include <QtTest>
#include <memory>
#include <optional>
#include <set>
#include <vector>

Q_DECLARE_METATYPE(std::vector<kx::Variant>)

using namespace kx;
using kx::test::FakeSession;

namespace {
// The list's own colours, which the warning cell must not look like.
const QColor kListColours[] = {QColor(255, 255, 255), QColor(245, 255, 240), QColor(223, 232, 246), QColor(255, 0, 0)};

// Lines whose 会计科目代码 are codes (a null Variant: none sent), each with its number in the
// description, 1.00 on the debit side.
QByteArray linesWithCodes(const std::vector<Variant>& codes)
{
    Recordset rs(test::voucherFields());
    for (std::size_t i = 0; i < codes.size(); ++i) {
        VariantArray row(rs.fieldCount());
        row[0] = codes[i];
        row[1] = Variant(QStringLiteral("科目%1").arg(i + 1));
        row[3] = Variant(Decimal(100, 2));
        row[4] = Variant(QStringLiteral("D"));
        row[11] = Variant(QStringLiteral("第%1行").arg(i + 1, 2, 10, QLatin1Char('0')));
        rs.addRow(row);
    }
    return rs.toXml();
}

// Ten lines; 3, 4 and 8 have no code (null, empty, blanks).
std::vector<Variant> tenLinesThreeUnmapped()
{
    std::vector<Variant> codes;
    for (int i = 1; i <= 10; ++i)
        codes.push_back(Variant(QStringLiteral("S%1").arg(1000 + i)));
    codes[2] = Variant();
    codes[3] = Variant(QString());
    codes[7] = Variant(QStringLiteral("  "));
    return codes;
}

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The parts of an .xlsx that carry what it holds (the zip's own entry times differ by the second).
QStringList xlsxParts(const QString& path)
{
    spreadsheet::ZipPackage zip(path, QStringLiteral("xlsx"));
    QStringList parts;
    for (const char* name : {"[Content_Types].xml", "xl/workbook.xml", "xl/styles.xml", "xl/sharedStrings.xml",
                             "xl/worksheets/sheet1.xml"}) {
        std::string bytes;
        const bool found = zip.read(QString::fromLatin1(name), [&](std::string_view chunk) { bytes.append(chunk); });
        parts << QString::fromLatin1(name) + (found ? u'\n' + QString::fromStdString(bytes) : QStringLiteral(" missing"));
    }
    return parts;
}
} // namespace

class WindowUnmappedTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void statusLineCountsLinesWithoutCode_data();
    void statusLineCountsLinesWithoutCode();
    void warningCellWithToolTip();
    void ctrlUWalksAndWraps();
    void menuAndStatusLineStepToo();
    void stepFollowsTheShownOrder();
    void nothingToStepToWithoutUnmappedLines();
    void exportAsksFirst_data();
    void exportAsksFirst();
    void noQuestionWhenEveryLineIsMapped();

private:
    // A shown window with ledger set 001 checked and the given lines generated.
    std::unique_ptr<TFrmExpVouchersToSun> generated(const std::vector<Variant>& codes);
    TDBGridEh* grid(TFrmExpVouchersToSun& w) const { return w.BaseListFrame1->DBGridEh1; }
    QModelIndex codeCell(TFrmExpVouchersToSun& w, int recNo, int column = 0) const
    {
        return grid(w)->model()->index(recNo - 1, column);
    }

    std::optional<test::WindowTestScope> scope_;
    FakeSession* session_ = nullptr;
    QStringList shown_;
    std::unique_ptr<TApplication> application_;
};

void WindowUnmappedTest::init()
{
    shown_.clear();
    scope_.emplace([this](const QString& text, const QString&, int) { shown_ << text; });
    QVERIFY(scope_->valid());
    session_ = &scope_->session();
    if (!application_)
        application_ = std::make_unique<TApplication>();
}

void WindowUnmappedTest::cleanup()
{
    scope_.reset();
    session_ = nullptr;
}

std::unique_ptr<TFrmExpVouchersToSun> WindowUnmappedTest::generated(const std::vector<Variant>& codes)
{
    auto w = std::make_unique<TFrmExpVouchersToSun>(application_.get());
    w->cbbztbh->setCheckedValues(QStringLiteral("001"));
    session_->answer.xml = linesWithCodes(codes);
    w->show();
    if (!QTest::qWaitForWindowExposed(w.get()))
        return nullptr;
    w->btn2->click();
    grid(*w)->setFocus();
    QCoreApplication::processEvents();
    return w;
}

void WindowUnmappedTest::statusLineCountsLinesWithoutCode_data()
{
    QTest::addColumn<std::vector<Variant>>("codes");
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("unmapped");
    const Variant code(QStringLiteral("S1001"));
    QTest::newRow("every line mapped") << std::vector<Variant> {code, code}
                                       << "共 2 行，借方合计 2.00，贷方合计 0.00，借方多 2.00" << 0;
    QTest::newRow("null, empty, blanks and a tab") << std::vector<Variant> {Variant(), code, Variant(QString()), Variant(QStringLiteral("   ")), Variant(QStringLiteral("\t")), code}
                                                   << "共 6 行，其中 4 行没有对应的Sun科目，借方合计 6.00，贷方合计 0.00，借方多 6.00" << 4;
    QTest::newRow("a code of one zero is a code") << std::vector<Variant> {Variant(QStringLiteral("0")), Variant()}
                                                  << "共 2 行，其中 1 行没有对应的Sun科目，借方合计 2.00，贷方合计 0.00，借方多 2.00" << 1;
    QTest::newRow("a full-width blank; blanks before a code") << std::vector<Variant> {Variant(QStringLiteral("\u3000")), Variant(QStringLiteral("  S1"))}
                                                              << "共 2 行，其中 1 行没有对应的Sun科目，借方合计 2.00，贷方合计 0.00，借方多 2.00" << 1;
    QTest::newRow("the last line only") << std::vector<Variant> {code, code, code, Variant()}
                                        << "共 4 行，其中 1 行没有对应的Sun科目，借方合计 4.00，贷方合计 0.00，借方多 4.00" << 1;
    QTest::newRow("every line") << std::vector<Variant> {Variant(), Variant()}
                                << "共 2 行，其中 2 行没有对应的Sun科目，借方合计 2.00，贷方合计 0.00，借方多 2.00" << 2;
    std::vector<Variant> many(1500, code);
    for (std::size_t i = 0; i < many.size(); i += 3)
        many[i] = Variant();
    QTest::newRow("a thousand and more") << many << "共 1,500 行，其中 500 行没有对应的Sun科目，借方合计 1,500.00，贷方合计 0.00，借方多 1,500.00" << 500;
}

void WindowUnmappedTest::statusLineCountsLinesWithoutCode()
{
    QFETCH(std::vector<Variant>, codes);
    QFETCH(QString, line);
    QFETCH(int, unmapped);
    auto w = generated(codes);
    QVERIFY(w);
    QCOMPARE(w->sbStatus->text(), line);
    QCOMPARE(w->unmappedLines(), qint64(unmapped));
    // The clause is a link, in the line's own colour.
    const std::vector<StatusPart>& parts = w->sbStatus->parts();
    int links = 0;
    for (const StatusPart& p : parts) {
        if (p.onClick) {
            ++links;
            QCOMPARE(p.text, UnmappedLinesText(unmapped));
            QCOMPARE(p.tone, StatusPart::Tone::Normal);
        }
    }
    QCOMPARE(links, unmapped > 0 ? 1 : 0);
    QVERIFY(shown_.isEmpty());
}

void WindowUnmappedTest::warningCellWithToolTip()
{
    auto w = generated(tenLinesThreeUnmapped());
    QVERIFY(w);
    const QColor warning = UnmappedCellColour();
    for (const QColor& c : kListColours)
        QVERIFY2(warning != c, qPrintable(c.name()));
    QAbstractItemModel* model = grid(*w)->model();
    // The current line is the first: the list's colours of every other line stay as they were.
    const std::set<int> unmapped = {3, 4, 8};
    for (int recNo = 2; recNo <= 10; ++recNo) {
        const bool marked = unmapped.count(recNo) > 0;
        const QColor rowColour = recNo % 2 == 0 ? QColor(245, 255, 240) : QColor(255, 255, 255);
        const QColor code = model->data(codeCell(*w, recNo), Qt::BackgroundRole).value<QBrush>().color();
        QCOMPARE(code, marked ? warning : rowColour);
        QCOMPARE(model->data(codeCell(*w, recNo), Qt::ToolTipRole).toString(), marked ? UnmappedCellHint() : QString());
        // Only the code's cell: the account name beside it keeps the row's colour.
        QCOMPARE(model->data(codeCell(*w, recNo, 1), Qt::BackgroundRole).value<QBrush>().color(), rowColour);
        QCOMPARE(model->data(codeCell(*w, recNo, 1), Qt::ToolTipRole).toString(), QString());
    }

    // Painted: the empty cell is filled with the warning colour, a mapped code's with the row's.
    const QImage shot = grid(*w)->viewport()->grab().toImage();
    const QRect unmappedCell = grid(*w)->cellRect(4, 0);
    const QRect mappedCell = grid(*w)->cellRect(5, 0);
    QVERIFY(!unmappedCell.isEmpty());
    QCOMPARE(shot.pixelColor(unmappedCell.center()), warning);
    QCOMPARE(shot.pixelColor(mappedCell.topLeft() + QPoint(1, 1)), QColor(255, 255, 255));

    // The tool tip the user sees over the cell, and none over a mapped code.
    QWidget* viewport = grid(*w)->viewport();
    QHelpEvent over(QEvent::ToolTip, unmappedCell.center(), viewport->mapToGlobal(unmappedCell.center()));
    QCoreApplication::sendEvent(viewport, &over);
    QTRY_COMPARE(QToolTip::text(), UnmappedCellHint());
    QHelpEvent beside(QEvent::ToolTip, mappedCell.center(), viewport->mapToGlobal(mappedCell.center()));
    QCoreApplication::sendEvent(viewport, &beside);
    QTRY_VERIFY(!QToolTip::isVisible());

    // The current line is one of them: its code's cell still warns, the rest of it is marked.
    w->dsHylb->setRecNo(8);
    QCoreApplication::processEvents();
    QCOMPARE(model->data(codeCell(*w, 8), Qt::BackgroundRole).value<QBrush>().color(), warning);
    QVERIFY(model->data(codeCell(*w, 8, 1), Qt::BackgroundRole).value<QBrush>().color() != warning);
}

void WindowUnmappedTest::ctrlUWalksAndWraps()
{
    auto w = generated(tenLinesThreeUnmapped());
    QVERIFY(w);
    QCOMPARE(w->dsHylb->recNo(), 1);
    grid(*w)->setSelectedIndex(5);
    QList<int> visited;
    for (int press = 0; press < 5; ++press) {
        QTest::keyClick(grid(*w), Qt::Key_U, Qt::ControlModifier);
        visited << w->dsHylb->recNo();
    }
    // Past the last one back to the first, and on.
    QCOMPARE(visited, QList<int>({3, 4, 8, 3, 4}));
    // The cell that lacks the code is the current one, and shown.
    QCOMPARE(grid(*w)->selectedIndex(), 0);
    QVERIFY(!grid(*w)->cellRect(4, 0).isEmpty());

    // From the last line, and from the only unmapped line to itself.
    w->dsHylb->setRecNo(10);
    QTest::keyClick(grid(*w), Qt::Key_U, Qt::ControlModifier);
    QCOMPARE(w->dsHylb->recNo(), 3);
    QVERIFY(shown_.isEmpty());

    auto single = generated({Variant(QStringLiteral("S1")), Variant(), Variant(QStringLiteral("S3"))});
    QVERIFY(single);
    for (int press = 0; press < 2; ++press) {
        QTest::keyClick(grid(*single), Qt::Key_U, Qt::ControlModifier);
        QCOMPARE(single->dsHylb->recNo(), 2);
    }

    // A long list: the step reaches a line far below and scrolls it into view.
    std::vector<Variant> many(3000, Variant(QStringLiteral("S1")));
    many[2500] = Variant();
    auto far = generated(many);
    QVERIFY(far);
    QTest::keyClick(grid(*far), Qt::Key_U, Qt::ControlModifier);
    QCOMPARE(far->dsHylb->recNo(), 2501);
    QVERIFY(!grid(*far)->cellRect(2501, 0).isEmpty());
}

void WindowUnmappedTest::menuAndStatusLineStepToo()
{
    auto w = generated(tenLinesThreeUnmapped());
    QVERIFY(w);
    // The popup menu's item beside the finding, with its key.
    QMenu* menu = w->BaseListFrame1->PopupMenu1->preparePopup();
    QVERIFY(menu);
    QAction* step = nullptr;
    QStringList texts;
    for (QAction* a : menu->actions()) {
        texts << a->text();
        if (a->text() == QStringLiteral("下一个未对应行"))
            step = a;
    }
    QVERIFY2(step, qPrintable(texts.join(u'|')));
    QCOMPARE(texts.indexOf(QStringLiteral("下一个未对应行")), texts.indexOf(QStringLiteral("查找下一个")) + 1);
    QCOMPARE(step->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_U));
    QVERIFY(step->isEnabled());
    step->trigger();
    QCOMPARE(w->dsHylb->recNo(), 3);

    // The status line's clause, a link, steps on.
    const std::vector<StatusPart>& parts = w->sbStatus->parts();
    int link = -1;
    for (int i = 0; i < static_cast<int>(parts.size()); ++i) {
        if (parts[std::size_t(i)].onClick)
            link = i;
    }
    QCOMPARE(link, 1);
    w->sbStatus->clickPart(link);
    QCOMPARE(w->dsHylb->recNo(), 4);
    // From the status line, the grid takes the focus, so that Ctrl+U goes on from there.
    QTRY_VERIFY(grid(*w)->hasFocus());
    QTest::keyClick(grid(*w), Qt::Key_U, Qt::ControlModifier);
    QCOMPARE(w->dsHylb->recNo(), 8);
}

void WindowUnmappedTest::stepFollowsTheShownOrder()
{
    auto w = generated(tenLinesThreeUnmapped());
    QVERIFY(w);
    // Newest description first: lines 10 … 1 from the top.
    w->dsHylb->recordset()->setSort(QStringLiteral("vc_digest DESC"));
    w->dsHylb->setRecNo(1);
    QList<QString> visited;
    for (int press = 0; press < 4; ++press) {
        QTest::keyClick(grid(*w), Qt::Key_U, Qt::ControlModifier);
        TDataSet::ActiveRecordScope scope(w->dsHylb, w->dsHylb->recNo());
        visited << w->dsHylb->fieldByName(u"vc_digest")->displayText();
    }
    QCOMPARE(visited, QList<QString>({"第08行", "第04行", "第03行", "第08行"}));
}

void WindowUnmappedTest::nothingToStepToWithoutUnmappedLines()
{
    auto w = generated({Variant(QStringLiteral("S1")), Variant(QStringLiteral("S2")), Variant(QStringLiteral("S3"))});
    QVERIFY(w);
    w->dsHylb->setRecNo(2);
    QTest::keyClick(grid(*w), Qt::Key_U, Qt::ControlModifier);
    QCOMPARE(w->dsHylb->recNo(), 2);
    QMenu* menu = w->BaseListFrame1->PopupMenu1->preparePopup();
    bool found = false;
    for (QAction* a : menu->actions()) {
        if (a->text() == QStringLiteral("下一个未对应行")) {
            found = true;
            QVERIFY(!a->isEnabled());
        }
    }
    QVERIFY(found);

    // The lines of a later "生成" are counted afresh, and a failed one leaves nothing to step to.
    session_->answer.xml = linesWithCodes({Variant(QStringLiteral("S1")), Variant()});
    w->btn2->click();
    QCOMPARE(w->unmappedLines(), qint64(1));
    session_->answer = {-1, QStringLiteral("账套[001]不存在"), {}};
    w->btn2->click();
    QCOMPARE(w->unmappedLines(), qint64(0));
    w->acNextUnmapped->update();
    QVERIFY(!w->acNextUnmapped->enabled());
}

void WindowUnmappedTest::exportAsksFirst_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::newRow("xls") << QStringLiteral("xls");
    QTest::newRow("xlsx") << QStringLiteral("xlsx");
}

void WindowUnmappedTest::exportAsksFirst()
{
    QFETCH(QString, suffix);
    auto w = generated(tenLinesThreeUnmapped());
    QVERIFY(w);
    const QString statusAfterGenerate = w->sbStatus->text();
    QString target;
    int dialogs = 0;
    ScopedSaveDialogAnswerer saving([&](const SaveDialogRequest&) {
        ++dialogs;
        return std::optional<SaveDialogAnswer>(SaveDialogAnswer {target, suffix == u"xlsx" ? 2 : 1});
    });
    struct Asked {
        QString text;
        QString caption;
        int flags;
    };
    QList<Asked> asked;
    int answer = IDNO;
    ScopedMsgBoxAnswerer answering([&](const QString& text, const QString& caption, int flags) {
        asked.append({text, caption, flags});
        return answer;
    });

    // 否: nothing asked for, nothing written, the status line as "生成" left it.
    target = scope_->filePath(QStringLiteral("no.") + suffix);
    w->btn3->click();
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked[0].text, QStringLiteral("有 3 行没有对应的Sun科目，目标总账将拒绝这些行。仍要导出吗？"));
    QCOMPARE(asked[0].caption, QStringLiteral("凭证导出-Sun"));
    QCOMPARE(asked[0].flags, int(MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2));
    QCOMPARE(defaultMsgBoxAnswer(asked[0].flags), int(IDNO));
    QCOMPARE(dialogs, 0);
    QVERIFY(!QFile::exists(target));
    QCOMPARE(QDir(scope_->path()).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList({"kxhost.ini"}));
    QCOMPARE(w->sbStatus->text(), statusAfterGenerate);

    // 是: the lines as shown, the same file as an export that asks nothing.
    answer = IDYES;
    target = scope_->filePath(QStringLiteral("yes.") + suffix);
    w->btn3->click();
    QCOMPARE(asked.size(), 2);
    QCOMPARE(dialogs, 1);
    QVERIFY(QFile::exists(target));
    QCOMPARE(w->sbStatus->text(), QStringLiteral("已导出 10 行到 ") + QDir::toNativeSeparators(target));

    const QString yes = target;
    target = scope_->filePath(QStringLiteral("unasked.") + suffix);
    w->exportAction()->OnQueryExport.clear();
    w->btn3->click();
    QCOMPARE(asked.size(), 2);
    QVERIFY(QFile::exists(target));
    if (suffix == u"xls")
        QCOMPARE(fileBytes(yes), fileBytes(target));
    else
        QCOMPARE(xlsxParts(yes), xlsxParts(target));
    QVERIFY(shown_.isEmpty());
}

void WindowUnmappedTest::noQuestionWhenEveryLineIsMapped()
{
    auto w = generated({Variant(QStringLiteral("S1")), Variant(QStringLiteral("S2"))});
    QVERIFY(w);
    int asked = 0;
    ScopedMsgBoxAnswerer answering([&](const QString&, const QString&, int) {
        ++asked;
        return int(IDNO);
    });
    const QString target = scope_->filePath(QStringLiteral("mapped.xls"));
    ScopedSaveDialogAnswerer saving([&](const SaveDialogRequest&) {
        return std::optional<SaveDialogAnswer>(SaveDialogAnswer {target, 1});
    });
    w->btn3->click();
    QCOMPARE(asked, 0);
    QVERIFY(QFile::exists(target));
}

QTEST_MAIN(WindowUnmappedTest)
#include "tst_window_unmapped.moc"
