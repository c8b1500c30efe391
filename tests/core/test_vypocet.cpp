/*
 * Checks number and text helpers by running tables of inputs through them and comparing exact
 * results. IsNumber and StrToInt follow different grammars, so neither answers for the other:
 * "1.5" and "@1011" pass the first though StrToInt refuses a point or "@", while "$1F" converts
 * but "$A" is no number to IsNumber. Refusals from StrToInt arrive as a ConvertError carrying the
 * text, and the label tests chain ShowErrorLabel into LabelShownText to see what a reader would
 * get.
 */
#include "Vypocet.h"
#include "model/Errors.h"

#include <gtest/gtest.h>

#include <climits>

using namespace kv;

TEST(IntToText, Values) {
    // INT32_MIN has no positive counterpart in 32 bits, so a conversion that negates first would
    // overflow on it.
    const std::pair<std::int32_t, const char*> cases[] = {
        {0, "0"}, {-7, "-7"}, {100, "100"}, {INT32_MIN, "-2147483648"}, {INT32_MAX, "2147483647"},
    };
    for (const auto& [value, text] : cases) {
        EXPECT_EQ(IntToText(value), text) << value;
    }
}

TEST(ReplaceChar, Cases) {
    EXPECT_EQ(ReplaceChar("", '&', "&&"), "");
    EXPECT_EQ(ReplaceChar("R&D", '&', "&&"), "R&&D");
    EXPECT_EQ(ReplaceChar("a&&b", '&', "&&"), "a&&&&b");
    EXPECT_EQ(ReplaceChar("plain", '&', "&&"), "plain");
    // Case counts, the replacement is never re-examined, empty removes.
    EXPECT_EQ(ReplaceChar("aAa", 'a', "aa"), "aaAaa");
    EXPECT_EQ(ReplaceChar("x-y-z", '-', ""), "xyz");
    // Bytes above 127 compare as bytes.
    EXPECT_EQ(ReplaceChar("\x9A\x9A", '\x9A', "s"), "ss");
}

TEST(IsNumber, AcceptsNumberForms) {
    // Only the form counts, not the size: "1E999999" passes. A point may stand without digits, but
    // an exponent needs one, so "E5" passes and "1e" fails.
    for (const char* t : {"7", " 7", "+7", "-0", "007", "1.5", "1.", ".5", ".", "-.", "E5", "1e-3",
                          "2.5E+10", "@0", "@1011", "   -12", "+.e5", "1E999999"}) {
        EXPECT_TRUE(IsNumber(t)) << '"' << t << '"';
    }
}

TEST(IsNumber, RejectsOtherTexts) {
    for (const char* t : {"",      " ",  "+",    "-", "7 ",  "\t7", "1,5", "1e",  "1e+",   "--1",
                          "1.2.3", "$A", "0x1F", "@", "@12", " @1", "abc", "+-1", "1e5.0", "e"}) {
        EXPECT_FALSE(IsNumber(t)) << '"' << t << '"';
    }
}

TEST(StrToInt, AcceptedForms) {
    // Hexadecimal fills all 32 bits and is read as signed, so "$FFFFFFFF" gives -1; a decimal must
    // fit the signed range.
    const std::pair<const char*, std::int32_t> cases[] = {
        {" 12", 12},
        {"+12", 12},
        {"007", 7},
        {"$1F", 31},
        {"0x1F", 31},
        {"0X1f", 31},
        {"x1F", 31},
        {"X1f", 31},
        {"-2147483648", INT32_MIN},
        {"2147483647", INT32_MAX},
        {"$FFFFFFFF", -1},
        {"$80000000", INT32_MIN},
        {"-0", 0},
        {"  $0000000001", 1},
    };
    for (const auto& [text, value] : cases) {
        EXPECT_EQ(StrToInt(text), value) << '"' << text << '"';
    }
}

TEST(StrToInt, RejectedFormsRaiseTheConversionError) {
    for (const char* t : {"12 ", "-$1", "1.0", "2147483648", "-2147483649", "@1", "", " ", "+", "$",
                          "0x", "$100000000", "1e3", "\t1", "1 2", "0x-1", "+$1"}) {
        try {
            StrToInt(t);
            ADD_FAILURE() << "accepted \"" << t << '"';
        } catch (const ConvertError& e) {
            // The message quotes the input whole, spaces included.
            EXPECT_EQ(std::string(e.what()),
                      std::string("'") + t + "' is not a valid integer value");
            EXPECT_EQ(e.text(), t);
        }
    }
}

TEST(ShowErrorText, AmpersandShowsOnceAndPlainTextIsUnchanged) {
    EXPECT_EQ(ShowErrorLabel("R&D"), "R&&D");
    // The dialog label treats "&" as an access-key marker; the doubled form
    // shows one plain "&", a single one would vanish.
    EXPECT_EQ(LabelShownText(ShowErrorLabel("R&D")), "R&D");
    EXPECT_EQ(LabelShownText("R&D"), "RD");
    EXPECT_EQ(LabelShownText(ShowErrorLabel("Soubor a&&b.XML neexistuje")),
              "Soubor a&&b.XML neexistuje");
    EXPECT_EQ(ShowErrorLabel("no ampersand"), "no ampersand");
}
