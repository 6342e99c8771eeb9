/*
 * Tests how a tree of Value objects is written as an XML property list and read back from text or
 * from a file. toPlist() gives only the element itself, so a helper adds the document around it
 * before fromPlistText() reads it again. Containers never compare equal with operator==, which is
 * why a recursive helper compares the trees. Bad input gives nil, a default value or a container
 * without the bad entry, usually with a line on standard output, which the tests capture and
 * compare.
 */
#include "core/ByteBuffer.h"
#include "core/Value.h"

#include "TempFolder.h"
#include "Unprivileged.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <ostream>
#include <string>
#include <sys/stat.h>

namespace {

using tarn::ByteBuffer;
using tarn::Value;

Value parse(const std::string& text) {
    return Value::fromPlistText(ByteBuffer(text.data(), text.size()));
}

// The body starts on the second line of the document, and tests that look at logged line numbers
// count on that.
Value parseBody(const std::string& body) {
    return parse("<plist version=\"1.0\">\n" + body + "</plist>\n");
}

// Puts the header and the plist element around what toPlist() gives. For nil that is an empty
// text, so the document then holds no value at all.
std::string document(const Value& value) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\">\n" +
           value.toPlist() + "</plist>\n";
}

// Equality that also looks inside containers, which operator== never calls equal.
void expectSame(const Value& expected, const Value& actual, const std::string& where = "root") {
    // The kinds are compared first because the branches below depend on them. A failed ASSERT
    // leaves only this call, so the callers still go on to compare the neighbours.
    ASSERT_EQ(expected.getKind(), actual.getKind()) << where;
    if (expected.getKind() == Value::ARRAY) {
        ASSERT_EQ(expected.size(), actual.size()) << where;
        for (size_t i = 0; i < expected.size(); ++i) {
            expectSame(expected.at(i), actual.at(i), where + "[" + std::to_string(i) + "]");
        }
    } else if (expected.getKind() == Value::DICT) {
        // Equal key lists show that neither side has an entry the other lacks; get() alone would
        // hide that, as it gives nil for a missing key.
        ASSERT_EQ(expected.keys(), actual.keys()) << where;
        for (const std::string& key : expected.keys()) {
            // The place grows with each step, for example to root.deeper[0].yes, so a failure deep
            // in the tree names its spot.
            expectSame(expected.get(key), actual.get(key), where + "." + key);
        }
    } else {
        EXPECT_EQ(expected, actual) << where << ": " << expected.toString() << " vs " << actual.toString();
    }
}

TEST(PlistWriter, WritesTheLayoutByteForByte) {
    Value dict(Value::DICT);
    dict.set(Value(1), "a");
    Value array(Value::ARRAY);
    array.push(Value(true));
    dict.set(array, "b");
    // Each level adds two spaces, and a key and its value stand at the same depth.
    EXPECT_EQ(dict.toPlist(), "<dict>\n"
                              "  <key>a</key>\n"
                              "  <integer>1</integer>\n"
                              "  <key>b</key>\n"
                              "  <array>\n"
                              "    <true/>\n"
                              "  </array>\n"
                              "</dict>\n");
}

TEST(PlistWriter, EveryKindAndTheIndent) {
    Value dict(Value::DICT);
    dict.set(Value(), "nothing");
    dict.set(Value(Value::DATE), "when");
    dict.set(Value(Value::DATA), "blob");
    dict.set(Value(0.1234567), "real");
    // Beyond the range of a signed 32-bit integer, so it shows that the number is kept in 64 bits.
    dict.set(Value(3000000000LL), "big");
    dict.set(Value(false), "off");
    dict.set(Value("a<b & c>d"), "text");
    dict.set(Value(Value::ARRAY), "empty");
    dict.set(Value(Value::DICT), "x&<y");
    // The entries come out sorted by key, whatever the order in which they were set, and "nothing"
    // is missing because nil has no element. The argument is put in front of every line. The real
    // is rounded to six decimals, from 0.1234567 to 0.123457, and of the special characters < and
    // & are escaped while > is not.
    EXPECT_EQ(dict.toPlist("\t"), "\t<dict>\n"
                                  "\t  <key>big</key>\n"
                                  "\t  <integer>3000000000</integer>\n"
                                  "\t  <key>blob</key>\n"
                                  "\t  <data/>\n"
                                  "\t  <key>empty</key>\n"
                                  "\t  <array>\n"
                                  "\t  </array>\n"
                                  "\t  <key>off</key>\n"
                                  "\t  <false/>\n"
                                  "\t  <key>real</key>\n"
                                  "\t  <real>0.123457</real>\n"
                                  "\t  <key>text</key>\n"
                                  "\t  <string>a&lt;b &amp; c>d</string>\n"
                                  "\t  <key>when</key>\n"
                                  "\t  <date/>\n"
                                  "\t  <key>x&amp;&lt;y</key>\n"
                                  "\t  <dict>\n"
                                  "\t  </dict>\n"
                                  "\t</dict>\n");
    // Nil alone gives an empty text and not even a line break.
    EXPECT_EQ(Value().toPlist(), "");
    EXPECT_EQ(Value(-7).toPlist("  "), "  <integer>-7</integer>\n");
}

TEST(PlistRoundTrip, EveryWrittenKindReadsBackEqual) {
    Value strings(Value::ARRAY);
    // These texts are of the kind that is easily changed on the way: blank strings, spaces at the
    // edges, markup characters, the end mark of CDATA, line breaks, tabs and bytes beyond ASCII.
    for (const char* text :
         {"", " ", "   ", "\t", "\n", " \n\t ", "  padded  ", "a<b & c", "&amp; stays literal", "]]>",
          "line\nbreak", "tab\there", "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC", "'quotes' \"too\""}) {
        strings.push(Value(text));
    }
    Value numbers(Value::ARRAY);
    // Covers both sides of the 32-bit limits and both ends of the 64-bit range.
    for (long long n :
         {0LL, -1LL, 2147483647LL, 2147483648LL, -2147483649LL, 3000000000LL, LLONG_MAX, LLONG_MIN}) {
        numbers.push(Value(n));
    }
    // Each of these can be written exactly with six decimals, so the double that is read back is
    // the same one.
    for (double d : {0.0, -0.5, 0.25, 123456.75, -1e15}) {
        numbers.push(Value(d));
    }
    Value nested(Value::DICT);
    nested.set(Value(Value::DICT), "empty dict");
    nested.set(Value(Value::ARRAY), "empty array");
    nested.set(Value(true), "yes");
    nested.set(Value(false), "no");
    Value deeper(Value::ARRAY);
    deeper.push(nested);
    deeper.push(Value(Value::ARRAY));
    Value root(Value::DICT);
    root.set(strings, "strings");
    root.set(numbers, "numbers");
    root.set(deeper, "deeper");
    // Here the key itself needs escaping, not only the value.
    root.set(Value("key with < & >"), "k<&>");
    root.set(Value("unicode key"), "cl\xC3\xA9");
    root.set(Value("a key of spaces"), "  ");

    std::string written = document(root);
    Value read = parse(written);
    expectSame(root, read);
    EXPECT_EQ(read.toPlist(), root.toPlist());

    // Each kind also as the whole document.
    for (const Value& single : {Value("x"), Value(2.5), Value(3000000000LL), Value(true), Value(false)}) {
        // Containers are left out of this list; they are covered by the tree above.
        expectSame(single, parse(document(single)));
    }
}

TEST(PlistRoundTrip, NilDateAndDataComeBackAsNothing) {
    Value dict(Value::DICT);
    dict.set(Value(), "gone");
    dict.set(Value(Value::DATE), "when");
    Value array(Value::ARRAY);
    array.push(Value(Value::DATA));
    dict.set(array, "list");
    // No key is ever written without its value: a NIL entry is left out.
    EXPECT_EQ(dict.toPlist().find("gone"), std::string::npos);
    Value read = parse(document(dict));
    // Entries read as nothing are dropped, so they are never written back as a bare key.
    EXPECT_EQ(read.keys(), (std::vector<std::string>{"list"}));
    EXPECT_TRUE(read.get("when").isNil());
    // In an array the unreadable element keeps its place as nil, so the elements behind it would
    // keep their indexes; in a dictionary the whole entry goes.
    ASSERT_EQ(read.get("list").size(), 1u);
    EXPECT_TRUE(read.get("list").at(0).isNil());
    // This document has a plist element without a value in it, which reads as nil.
    EXPECT_TRUE(parse(document(Value())).isNil());
    // An unknown element or a date under a key: the key goes with it, and what is written again is a
    // property list every reader accepts.
    testing::internal::CaptureStdout();
    Value handEdited = parseBody("<dict><key>a</key><date>2020-01-01T00:00:00Z</date><key>b</key><color/>"
                                 "<key>c</key><integer>1</integer></dict>");
    // Called only to end the capture; what was logged is not compared here.
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(handEdited.keys(), std::vector<std::string>{"c"});
    EXPECT_EQ(handEdited.toPlist(), "<dict>\n  <key>c</key>\n  <integer>1</integer>\n</dict>\n");
}

TEST(PlistReader, RealsAreReadAsWrittenWithSixDecimals) {
    Value read = parse(document(Value(0.1234567)));
    // The writer rounds to six decimals, so the rounded number comes back and not 0.1234567.
    EXPECT_EQ(read, Value(0.123457));
}

// A string or key of only white space is that white space, not empty (two names of spaces would be
// one name); hand-written line breaks in it keep the line numbers the log names after it.
TEST(PlistReader, TextsOfOnlyWhiteSpaceAreKeptAndLaterLinesKeepTheirNumbers) {
    // In each case the same text is used as a key, as the string under it and as the string under
    // "name". The expected form differs only for the Windows line break, since an XML reader turns
    // a carriage return with a line feed into a line feed alone.
    const struct {
        const char* name;
        std::string text;
        std::string expected;
    } cases[] = {
        {"spaces", "   ", "   "},
        {"a tab first", "\t ", "\t "},
        {"a line break first", "\n  ", "\n  "},
        {"a Windows line break first", "\r\n ", "\n "},
        {"empty", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::internal::CaptureStdout();
        // The integer at the end is unreadable on purpose: its log line carries the line number
        // that shows whether the line breaks in the texts before it were counted.
        Value read = parseBody("<dict>\n<key>" + c.text + "</key><string>" + c.text +
                               "</string>\n<key>name</key><string>" + c.text +
                               "</string><key>n</key>\n<integer>x</integer></dict>");
        const std::string log = testing::internal::GetCapturedStdout();
        EXPECT_EQ(read.get("name"), Value(c.expected));
        // An entry with an empty key is skipped by the reader, so there is nothing to look up in
        // that case.
        if (!c.expected.empty()) {
            EXPECT_EQ(read.get(c.expected), Value(c.expected));
        }
        // The integer stands on the fifth line, after three texts' line breaks.
        const int line = 5 + 3 * static_cast<int>(std::count(c.text.begin(), c.text.end(), '\n'));
        // For the text of a line break and two spaces this is 5 + 3 = 8. A Windows line break
        // counts once too, because only line feeds are counted.
        EXPECT_NE(log.find("line " + std::to_string(line) + ": <integer> without a number"),
                  std::string::npos)
            << log;
    }
}

// What stands inside a CDATA section is text as written, however much it looks like a blank string or
// key; a blank text after such a section, or after a comment, is still kept.
TEST(PlistReader, CdataIsReadAsWrittenAndBlankTextsAroundItAreKept) {
    // The first two sections contain something that looks just like a blank string or key. A
    // reader that searched the raw text for such elements to protect their spaces would alter the
    // contents of the section.
    const struct {
        const char* name;
        std::string body;
        Value expected;
    } cases[] = {
        {"a blank string in CDATA", "<string><![CDATA[<string> </string>]]></string>",
         Value("<string> </string>")},
        {"a key of a line break in CDATA", "<string><![CDATA[a<key>\n</key>b]]></string>",
         Value("a<key>\n</key>b")},
        {"blank strings after CDATA",
         "<array><string><![CDATA[ ]]></string><string>\t</string><string><![CDATA[<string> </string>]]>"
         "</string><string> </string></array>",
         Value(Value::Array{Value(" "), Value("\t"), Value("<string> </string>"), Value(" ")})},
        {"a blank key after a comment", "<dict><!-- <key> </key> --><key> </key><string> </string></dict>",
         Value(Value::Dict{{" ", Value(" ")}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectSame(c.expected, parseBody(c.body));
    }
}

TEST(PlistReader, DocumentShapes) {
    // The name of the outermost element does not matter; its first value is taken.
    EXPECT_EQ(parse("<anything><string>x</string></anything>"), Value("x"));
    // Only the first value counts, both inside one plist element and, in the next check, across
    // two of them.
    EXPECT_EQ(parseBody("<integer>1</integer><integer>2</integer>\n"), Value(1));
    EXPECT_EQ(parse("<plist><integer>1</integer></plist><plist><integer>2</integer></plist>"), Value(1));
    Value dict = parseBody("<dict><key>a</key><key>b</key><string>x</string></dict>");
    // A key followed directly by another key has no value and is dropped, so "x" belongs to "b".
    EXPECT_EQ(dict.keys(), std::vector<std::string>{"b"});
    EXPECT_EQ(dict.get("b"), Value("x"));
    Value later = parseBody("<dict><key>a</key><integer>1</integer><key>a</key><integer>2</integer></dict>");
    // When a key appears twice, the later value wins.
    EXPECT_EQ(later.get("a"), Value(2));
    EXPECT_EQ(parseBody("<string>  spaced\n</string>"), Value("  spaced\n"));
    EXPECT_EQ(parseBody("<string/>"), Value(""));
    EXPECT_EQ(parseBody("<string>&#65;&#x42;&quot;&apos;&gt;</string>"), Value("AB\"'>"));
    EXPECT_EQ(parseBody("<string><![CDATA[<raw>]]></string>"), Value("<raw>"));
    // Leading spaces are passed over and reading stops at the first character that is no digit, so
    // -42 remains.
    EXPECT_EQ(parseBody("<integer> -42xyz</integer>"), Value(-42));
    EXPECT_EQ(parseBody("<real>1e3</real>"), Value(1000.0));
    EXPECT_EQ(parseBody("<true attribute=\"ignored\"/>"), Value(true));
    // The magnitude of this number is one more than LLONG_MAX, so it can't be read as a positive
    // number first and negated afterwards.
    EXPECT_EQ(parseBody("<integer>-9223372036854775808</integer>"), Value(LLONG_MIN));
}

struct BadPlistCase {
    const char* name;
    std::string text;
    Value expected;
    const char* logged; // a part of the one log line, or empty for none
};

// GoogleTest finds this function through the type's namespace and uses it to show the case by
// name; without it, a struct like this is printed as raw bytes.
void PrintTo(const BadPlistCase& c, std::ostream* out) {
    *out << c.name;
}

class PlistBadInput : public testing::TestWithParam<BadPlistCase> {};

TEST_P(PlistBadInput, GivesTheDefaultWithOneLogLine) {
    const BadPlistCase& c = GetParam();
    testing::internal::CaptureStdout();
    Value read = parse(c.text);
    std::string out = testing::internal::GetCapturedStdout();
    expectSame(c.expected, read);
    // Tests the first character, so an empty text in the table stands for a case that must log
    // nothing.
    if (*c.logged) {
        EXPECT_NE(out.find(c.logged), std::string::npos) << out;
        // Exactly one line: a single fault must not be reported again by the levels above it.
        EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
    } else {
        EXPECT_EQ(out, "");
    }
}

// Builds the dictionary with the one good entry that is left after its bad neighbour was skipped.
Value dictOf(const std::string& key, const Value& value) {
    Value dict(Value::DICT);
    dict.set(value, key);
    return dict;
}

// Documents that can't be parsed or hold no known value give nil. A number element without digits
// gives zero of its kind, and one beyond 64 bits gives the nearest limit, LLONG_MAX for twenty
// nines. In a dictionary only the faulty entry is lost and the others stay. Completely empty input
// is the one case that logs nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlistBadInput,
    testing::Values(
        BadPlistCase{"Empty", "", Value(), ""},
        BadPlistCase{"Malformed", "<plist><dict><key>a</dict></plist>", Value(),
                     "Can't parse property list (text)"},
        BadPlistCase{"Truncated", "<plist><dict><key>a</key><integer>1</inte", Value(),
                     "Can't parse property list (text)"},
        BadPlistCase{"NotXml", "\x1f\x8b\x08garbage", Value(), "Can't parse property list"},
        BadPlistCase{"NoValueElement", "<plist version=\"1.0\">\n</plist>", Value(),
                     "No value in property list"},
        BadPlistCase{"OnlyDeclaration", "<?xml version=\"1.0\"?>", Value(), "No value in property list"},
        BadPlistCase{"IntegerWithoutNumber", "<plist><integer>many</integer></plist>", Value(0),
                     "<integer> without a number: 'many'"},
        BadPlistCase{"IntegerEmpty", "<plist><integer/></plist>", Value(0), "<integer> without a number"},
        BadPlistCase{"IntegerBeyond64Bits", "<plist><integer>99999999999999999999</integer></plist>",
                     Value(LLONG_MAX), "beyond 64 bits"},
        BadPlistCase{"RealWithoutNumber", "<plist><real>x</real></plist>", Value(0.0),
                     "<real> without a number"},
        BadPlistCase{"CaseSensitiveNames", "<plist><String>x</String></plist>", Value(),
                     "unknown element <String>"},
        BadPlistCase{"ValueWithoutKey", "<plist><dict><integer>1</integer><key>k</key><true/></dict></plist>",
                     dictOf("k", Value(true)), "<integer> without a key skipped"},
        BadPlistCase{"EmptyKey", "<plist><dict><key></key><integer>1</integer></dict></plist>",
                     Value(Value::DICT), "without a key skipped"},
        BadPlistCase{"DateUnderAKey",
                     "<plist><dict><key>born</key><date>2020-01-01T00:00:00Z</date><key>k</key><true/>"
                     "</dict></plist>",
                     dictOf("k", Value(true)), "<date> under key \"born\" is not kept; the key is dropped"},
        BadPlistCase{"DataUnderAKey",
                     "<plist><dict><key>k</key><true/><key>blob</key><data>AAAA</data></dict></plist>",
                     dictOf("k", Value(true)), "<data> under key \"blob\" is not kept; the key is dropped"}),
    [](const testing::TestParamInfo<BadPlistCase>& info) { return info.param.name; });

TEST(PlistReader, DeepNestingIsRefusedNotOverflowed) {
    std::string deep;
    // A reader that called itself once per level without a limit would risk running out of stack
    // at this depth. The document is given up as a whole, with nil as the result.
    for (int i = 0; i < 5000; ++i) {
        deep += "<array>";
    }
    testing::internal::CaptureStdout();
    Value read = parse("<plist>" + deep + "</plist>");
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(read.isNil());
    EXPECT_NE(out.find("Can't parse property list"), std::string::npos);
}

TEST(PlistFile, ReadsAFixture) {
    Value read = Value::fromPlistFile("tests/fixtures/core/all_kinds.plist");
    // "when" holds a date, read as nothing: its entry is dropped.
    EXPECT_EQ(read.keys(), (std::vector<std::string>{"big", "flags", "name", "ratio"}));
    EXPECT_EQ(read.get("big"), Value(3000000000LL));
    // The second flag is false rather than nil, so the element was read and did not just fall back
    // to a default.
    EXPECT_EQ(read.get("flags").at(1), Value(false));
    EXPECT_EQ(read.get("name"), Value("a<b & c"));
    EXPECT_EQ(read.get("ratio"), Value(0.25));
    EXPECT_TRUE(read.get("when").isNil());
}

TEST(PlistFile, MissingEmptyAndFolderPathsGiveNilWithOneLine) {
    using Status = tarn::ByteBuffer::ReadStatus;
    tarn_test::TempFolder folder;
    tarn_test::writeBytes(folder.file("empty.plist"), "");
    tarn_test::writeBytes(folder.file("one.plist"), "<plist><integer>1</integer></plist>");
    // An empty file gives nil just as a missing one does, but its status is Read, which lets a
    // caller tell the two apart. Each path is read through both overloads, which must give the
    // same value and the same log.
    struct {
        std::string path;
        std::string logged;
        Status status;
        Value value;
    } cases[] = {
        {folder.file("missing.plist"), "File not found: " + folder.file("missing.plist") + "\n",
         Status::Missing, Value()},
        {folder.file("empty.plist"), "Empty property list: " + folder.file("empty.plist") + "\n",
         Status::Read, Value()},
        {folder.path, "Can't read file " + folder.path + ": Is a directory\n", Status::Unreadable, Value()},
        {folder.file("one.plist"), "", Status::Read, Value(1)},
    };
    for (const auto& c : cases) {
        testing::internal::CaptureStdout();
        Value read = Value::fromPlistFile(c.path);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.logged) << c.path;
        EXPECT_EQ(read, c.value) << c.path;

        // Starts from a status other than the expected one, so the check below fails unless the
        // call really sets it.
        Status status = c.status == Status::Read ? Status::Missing : Status::Read;
        testing::internal::CaptureStdout();
        Value withStatus = Value::fromPlistFile(c.path, status);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.logged) << c.path;
        EXPECT_EQ(withStatus, c.value) << c.path;
        EXPECT_EQ(status, c.status) << c.path;
    }
}

// A mode that denies the owner too, so the file is denied to an ordinary user and to the superuser's
// unprivileged child alike.
TEST(PlistFile, DeniedFileIsUnreadableNotMissing) {
    using Status = tarn::ByteBuffer::ReadStatus;
    tarn_test::TempFolder folder;
    // Others must be able to pass through the folder. Otherwise the folder could refuse the
    // access, and the test would say nothing about the mode of the file.
    ASSERT_EQ(::chmod(folder.path.c_str(), 0755), 0);
    const std::string path = folder.file("users.xml");
    tarn_test::writeBytes(path, "<plist><string>players</string></plist>");
    ASSERT_EQ(::chmod(path.c_str(), 0000), 0);
    // The capture redirects the file descriptor itself, so it also catches what a child process
    // writes.
    testing::internal::CaptureStdout();
    int result = tarn_test::runWithoutPrivileges([&path] {
        Status status = Status::Read;
        // Only a number comes back from the call, so the status is returned as one; 100 stands for
        // a value having been read although the file is denied.
        return Value::fromPlistFile(path, status).isNil() ? static_cast<int>(status) : 100;
    });
    EXPECT_EQ(result, static_cast<int>(Status::Unreadable));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Can't read file " + path + ": Permission denied\n");
}

TEST(PlistFile, ParseErrorsNameTheFile) {
    tarn_test::TempFolder folder;
    std::string path = folder.file("broken.plist");
    tarn_test::writeBytes(path, "<plist><dict>");
    testing::internal::CaptureStdout();
    EXPECT_TRUE(Value::fromPlistFile(path).isNil());
    // For a file the message carries the path, where input from memory is named "(text)".
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Can't parse property list " + path),
              std::string::npos);
}

} // namespace
