// Test tables use plain string literals for QString.
#undef QT_NO_CAST_FROM_ASCII

#include "ui/feedbackrules.h"

#include <gtest/gtest.h>

using namespace peelmark;

namespace {

TEST(FeedbackRulesTest, EmailPattern)
{
    struct Case {
        const char *address;
        bool valid;
        const char *reason;
    };
    const Case cases[] = {
        {"user@example.com", true, "plain address"},
        {"First.Last+tag_1-x@Mail-Host.co.uk", true, "every allowed sign, both letter cases"},
        {"a@b.c", true, "one letter per part"},
        {"user@example.c0m", true, "a digit at the end"},
        {"user@example..com", true, "dots after the first one are not checked"},
        {"user@example", false, "no dot after the @"},
        {"user@example.com.", false, "ends in a dot"},
        {"user@example.com-", false, "ends in a hyphen"},
        {"user@.example.com", false, "nothing between the @ and the first dot"},
        {"@example.com", false, "no local part"},
        {"userexample.com", false, "no @"},
        {"user@@example.com", false, "two @"},
        {"us er@example.com", false, "a blank inside"},
        {"user@exa_mple.com", false, "underscore in the domain's first label"},
        {"user@example.co_m", false, "underscore in the domain's last part"},
        {"jürgen@example.com", false, "a letter outside ASCII"},
        {"user@example.com\r\nx@example.com", false, "a second line"},
        {"", false, "empty (the window never asks)"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(IsValidEmailAddress(QString::fromUtf8(c.address)), c.valid) << c.address << ": " << c.reason;
}

// The first argument is the fixed English phrase, the second the caption on screen. The caption is
// added in brackets unless the two are identical, and a difference in case alone is enough to add
// it.
TEST(FeedbackRulesTest, ChoicePhraseAddsTheShownCaptionWhenItDiffers)
{
    EXPECT_EQ(ChoicePhrase("I like it!", "I like it!"), "I like it!");
    EXPECT_EQ(ChoicePhrase("I dislike it!", QString::fromUtf8("Beğenmedim!")),
              QString::fromUtf8("I dislike it! (Beğenmedim!)"));
    EXPECT_EQ(ChoicePhrase("I like it!", "i like it!"), "I like it! (i like it!)") << "compared with case";
}

// A lone CR joins phrase and text, and the text itself passes through unchanged, its CR LF
// included. Without a choice there is neither phrase nor CR.
TEST(FeedbackRulesTest, MessageStartsWithTheChosenPhrase)
{
    EXPECT_EQ(FeedbackMessage(FeedbackChoice::None, "L", "D", "text"), "text");
    EXPECT_EQ(FeedbackMessage(FeedbackChoice::Like, "L", "D", "text\r\nmore"), "L\rtext\r\nmore");
    EXPECT_EQ(FeedbackMessage(FeedbackChoice::Dislike, "L", "D", "text"), "D\rtext");
}

// The fields are still unencoded at this stage, so a '=' inside the message stays as it is. An
// empty address leaves the field out altogether instead of sending "email=" without a value.
TEST(FeedbackRulesTest, FieldsInWireOrderWithEmailOnlyWhenGiven)
{
    EXPECT_EQ(FeedbackFields("TARNELO - Peelmark", "2.4", "hi", ""),
              (QStringList{"cmd=feedback", "appname=TARNELO - Peelmark", "version=2.4", "feedback=hi"}));
    EXPECT_EQ(FeedbackFields("T - P", "1.0", "a=b", "me@example.com"),
              (QStringList{"cmd=feedback", "appname=T - P", "version=1.0", "feedback=a=b", "email=me@example.com"}));
}

// White space is removed at both ends only, then the whole rest must equal "OK" in capitals.
// "OK\r\nmore" fails because its line break lies inside.
TEST(FeedbackRulesTest, OnlyATrimmedOkIsDelivered)
{
    struct Case {
        const char *reply;
        bool delivered;
    };
    const Case cases[] = {
        {"OK", true},        {"OK\r\n", true},   {"OK\n", true},       {"\r\n  OK \t\r\n\r\n", true},
        {"ok", false},       {"Ok", false},      {"OK\r\nmore", false}, {"OK\nmore", false},
        {"OKAY", false},     {"OK.", false},     {"", false},           {"ERROR", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(IsFeedbackDelivered(c.reply), c.delivered) << '"' << c.reply << '"';
}

} // namespace
