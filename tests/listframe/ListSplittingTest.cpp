#include "kxExportToSun/listframe/ListSplitting.h"

#include <gtest/gtest.h>

using kx::normaliseKeyFieldText;
using kx::splitListItems;

namespace {

struct SplitCase {
    const char* text;
    char separator;
    QStringList items;
};

class SplitListItems : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitListItems, CutsTextIntoItems)
{
    const SplitCase& c = GetParam();
    EXPECT_EQ(splitListItems(QString::fromUtf8(c.text), QChar::fromLatin1(c.separator)), c.items)
        << c.text;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SplitListItems,
    ::testing::Values(
        SplitCase {"", ',', {}},
        SplitCase {"   ", ',', {}},
        SplitCase {"A", ',', {"A"}},
        SplitCase {"A,B,C", ',', {"A", "B", "C"}},
        SplitCase {"  A , B,C", ',', {"A", "B", "C"}},
        // A blank ends an item as a separator does.
        SplitCase {"My Name", ';', {"My", "Name"}},
        SplitCase {"A\tB", ',', {"A", "B"}},
        // Two separators give an empty item; a trailing separator an empty last item.
        SplitCase {",,A", ',', {"", "", "A"}},
        SplitCase {"A,,B", ',', {"A", "", "B"}},
        SplitCase {"A, ,B", ',', {"A", "", "B"}},
        SplitCase {"A,", ',', {"A", ""}},
        SplitCase {",", ',', {"", ""}},
        // ... but a separator followed by blanks at the end does not.
        SplitCase {"A, ", ',', {"A"}},
        // Quoted items keep blanks and separators; "" stands for one quote.
        SplitCase {"\"a b\",c", ',', {"a b", "c"}},
        SplitCase {"\"a,b\";c", ';', {"a,b", "c"}},
        SplitCase {"\"say \"\"hi\"\"\"", ',', {"say \"hi\""}},
        SplitCase {"\"open", ',', {"open"}},
        SplitCase {"\"\",x", ',', {"", "x"}},
        // Another separator leaves commas inside items.
        SplitCase {"Title=A,B;Width=5", ';', {"Title=A,B", "Width=5"}},
        SplitCase {"选择,状态", ',', {"选择", "状态"}}));

struct NormaliseCase {
    const char* text;
    const char* stored;
};

class NormaliseKeyFieldText : public ::testing::TestWithParam<NormaliseCase> {};

TEST_P(NormaliseKeyFieldText, GivesStoredForm)
{
    const NormaliseCase& c = GetParam();
    EXPECT_EQ(normaliseKeyFieldText(QString::fromUtf8(c.text)), QString::fromUtf8(c.stored))
        << c.text;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NormaliseKeyFieldText,
    ::testing::Values(NormaliseCase {" A ; B|C ", "A , B,C"},
                      NormaliseCase {"ID", "ID"},
                      NormaliseCase {"|", ""},
                      NormaliseCase {";;", ""},
                      NormaliseCase {",,,", ","},
                      NormaliseCase {",,A", ",A"},
                      NormaliseCase {"A,", "A"},
                      NormaliseCase {",A,", "A"},
                      NormaliseCase {"A|B;C", "A,B,C"},
                      NormaliseCase {"\tX\n", "X"}));

} // namespace
