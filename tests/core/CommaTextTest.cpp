#include "core/CommaText.h"

#include <gtest/gtest.h>

using namespace zemlar;

TEST(CommaText, WritingQuotesOnlyWhatNeedsIt)
{
    const struct {
        QStringList items;
        QString text;
    } cases[] = {
        {{}, ""},
        {{""}, "\"\""},
        {{"a", "", "b"}, "a,,b"},
        {{"001-000145", "12.5"}, "001-000145,12.5"},
        {{"два слова", "a,b", "say \"hi\"", "line\r\nbreak"}, "\"два слова\",\"a,b\",\"say \"\"hi\"\"\",\"line\r\nbreak\""},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(ToCommaText(c.items), c.text);
        EXPECT_EQ(FromCommaText(c.text), c.items) << c.text.toStdString();
    }
}

TEST(CommaText, ReadingSplitsAtBlanksOutsideQuotes)
{
    const struct {
        QString text;
        QStringList items;
    } cases[] = {
        {"", {}},
        {"a,b", {"a", "b"}},
        {"  a , b  ", {"a", "b"}},
        {"a b", {"a", "b"}},
        {"a,,b", {"a", "", "b"}},
        {"a,", {"a", ""}},
        {"\"a b\",c", {"a b", "c"}},
        {"\"un\"\"closed", {"un\"closed"}},
        {"\"ab\"cd,e", {"ab", "cd", "e"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FromCommaText(c.text), c.items) << c.text.toStdString();
}
