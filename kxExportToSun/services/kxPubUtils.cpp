/*
 * Reads a back-office dictionary into parallel code and text lists through a function looked up at
 * run time in kxCommon.dll. The long FillDictionary holds both lists in one update while the
 * library fills them, then joins codes to texts, then adds the all-entry. The short form passes on
 * to it and leaves the joining to be decided by the dictionary's name.
 */
#include "kxExportToSun/services/kxPubUtils.h"

#include "kxExportToSun/services/kxmoLibServices.h"

#include <algorithm>

namespace kx {

namespace {
const QString kAllCode = QStringLiteral("0");
const QString kAllText = QStringLiteral("<全部>");

// Ends the updates on Texts, then Codes, however the fill ends.
class UpdateGuard {
public:
    // Either list may be null; the guard does not own them, so they must outlive it.
    UpdateGuard(TStringList* codes, TStringList* texts) : codes_(codes), texts_(texts)
    {
        if (texts_)
            texts_->beginUpdate();
        if (codes_)
            codes_->beginUpdate();
    }
    ~UpdateGuard()
    {
        if (texts_)
            texts_->endUpdate();
        if (codes_)
            codes_->endUpdate();
    }
    UpdateGuard(const UpdateGuard&) = delete;
    UpdateGuard& operator=(const UpdateGuard&) = delete;

private:
    TStringList* codes_;
    TStringList* texts_;
};
} // namespace

bool IsLedgerSetDictionary(const QString& DictName)
{
    return DictName == QStringLiteral("用户账套") || DictName == QStringLiteral("基金账套") || DictName == QStringLiteral("管理账套");
}

std::int32_t FillDictionary(const QString& DictName, TStringList* Codes, TStringList* Texts,
                            Variant JoinCode, bool AddAll)
{
    const auto fill = reinterpret_cast<FillDictionaryToItemsProc>(
        GetLibProcAddress(QStringLiteral("kxCommon.dll"), QStringLiteral("FillDictionaryToItems")));
    if (!fill)
        return 0;

    // Begun after the check above, so a missing library leaves the lists without even an update
    // notification.
    UpdateGuard guard(Codes, Texts);
    const QByteArray name = DictName.toUtf8();
    const std::int32_t n = fill(name.constData(), Codes, Texts);
    if (n > 0) {
        if (!JoinCode.isBool())
            JoinCode = IsLedgerSetDictionary(DictName);
        // The library promises n parallel entries; a shorter list is not read past its end.
        if (JoinCode.toBool() && Codes && Texts) {
            // With n = 3 but two codes in the list, joined is 2: "1" and "A" become "1_A", and the
            // third text stays as delivered.
            const int joined = std::min({static_cast<int>(n), Codes->count(), Texts->count()});
            for (int i = 0; i < joined; ++i)
                Texts->set(i, Codes->at(i) + u'_' + Texts->at(i));
        }
    }
    // Runs after the join, so the first text reads "<全部>" and not "0_<全部>". n keeps the delivered
    // count.
    if (AddAll && n > 1) {
        if (Codes)
            Codes->insert(0, kAllCode);
        if (Texts)
            Texts->insert(0, kAllText);
    }
    return n;
}

std::int32_t FillDictionary(const QString& DictName, TStringList* Codes, TStringList* Texts)
{
    return FillDictionary(DictName, Codes, Texts, Variant(), false);
}

} // namespace kx
