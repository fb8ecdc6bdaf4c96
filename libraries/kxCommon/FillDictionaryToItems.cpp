/*
 * Fills two string lists with the codes and texts of a back-office dictionary, behind a C entry
 * that other modules look up by name. The lists are emptied first, then the entries are fetched
 * through the current session and assigned in one go. A missing session, a null name or a failed
 * fetch ends as an empty dictionary with the count 0.
 */
#include "libraries/kxCommon/FillDictionaryToItems.h"

#include "packages/kxmoLib/BackOfficeConnection.h"

#include <limits>

namespace {
// Holds a list's notifications back until the fill is over, however it ends.
class UpdateBracket {
public:
    // A null list is allowed and skipped; the list is not owned.
    explicit UpdateBracket(kx::TStringList* list) : list_(list)
    {
        if (list_)
            list_->beginUpdate();
    }
    ~UpdateBracket()
    {
        if (list_)
            list_->endUpdate();
    }
    UpdateBracket(const UpdateBracket&) = delete;
    UpdateBracket& operator=(const UpdateBracket&) = delete;

private:
    kx::TStringList* list_;
};

std::vector<kx::backoffice::DictionaryEntry> entriesOf(const char* dictName)
{
    kx::backoffice::Session* session = kx::BackOfficeSession();
    if (!session || !dictName)
        return {};
    try {
        return session->dictionary(QString::fromUtf8(dictName));
    } catch (...) {
        // A C entry must not let an exception out; the caller sees an empty dictionary.
        return {};
    }
}
} // namespace

extern "C" std::int32_t FillDictionaryToItems(const char* dictName, kx::TStringList* codes,
                                              kx::TStringList* texts)
{
    // Opened before the clearing, so that emptying and filling reach observers as one change.
    UpdateBracket codesBracket(codes);
    UpdateBracket textsBracket(texts);
    if (codes)
        codes->clear();
    if (texts)
        texts->clear();

    const std::vector<kx::backoffice::DictionaryEntry> entries = entriesOf(dictName);
    // The count must fit the 32-bit result; beyond that the lists stay empty to match the 0.
    if (entries.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        return 0;
    QStringList codeItems;
    QStringList textItems;
    codeItems.reserve(static_cast<qsizetype>(entries.size()));
    textItems.reserve(static_cast<qsizetype>(entries.size()));
    for (const kx::backoffice::DictionaryEntry& e : entries) {
        codeItems << e.code;
        textItems << e.text;
    }
    // An empty result needs no assignment, as the list was cleared above.
    if (codes && !codeItems.isEmpty())
        codes->assign(codeItems);
    if (texts && !textItems.isEmpty())
        texts->assign(textItems);
    return static_cast<std::int32_t>(entries.size());
}
