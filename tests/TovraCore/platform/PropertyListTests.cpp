/*
 * Checks parsePropertyList and its typed accessors (plistText, plistDate, and at() with
 * unsignedInteger, dictionary and array) on lists written by libplist in both XML and binary form.
 * It also feeds the reader hand-built malformed bytes. sampleDictionary builds a tree holding each
 * value kind, and serialise writes it out, so each test compares what the reader returns after a
 * round trip. Truncated data, deep nesting, a NUL inside a text and non-UTF-8 text must all give
 * an empty result. FS::readPlist is checked on a regular file, a symlink and a missing path, and
 * mediumDateText on locale-dependent date-only output.
 */
#include <gtest/gtest.h>
#include <plist/plist.h>

#include <cstdlib>

#include "TovraCore/engine/MediumDateFormatter.hpp"
#include "TovraCore/platform/FS.hpp"
#include "support/TestSupport.hpp"

namespace tovra {
namespace {

// 2024-03-05T00:00:00Z counted from 2001-01-01.
constexpr std::int32_t kMarch5th2024 = 731289600;

// The caller owns the returned root and must plist_free it; the items set into it are freed along
// with it.
plist_t sampleDictionary() {
    plist_t root = plist_new_dict();
    plist_dict_set_item(root, "Device Name", plist_new_string("Test iPhone"));
    plist_dict_set_item(root, "Ca\u011f", plist_new_string("\u00c7a\u011flar"));  // UTF-16 when binary
    plist_dict_set_item(root, "Last Backup Date", plist_new_date(kMarch5th2024, 0));
    plist_dict_set_item(root, "state", plist_new_uint(3));
    plist_dict_set_item(root, "ratio", plist_new_real(0.5));
    plist_t inner = plist_new_dict();
    plist_dict_set_item(inner, "CFBundleVersion", plist_new_string("42"));
    plist_dict_set_item(root, "ApplicationProperties", inner);
    plist_t list = plist_new_array();
    plist_array_append_item(list, plist_new_bool(1));
    plist_array_append_item(list, plist_new_data("\0\1", 2));
    plist_dict_set_item(root, "list", list);
    return root;
}

// libplist allocates the output with malloc, so it is copied into the string and freed. The length
// is taken from the library because binary output contains NUL bytes.
std::string serialise(plist_t root, bool binary) {
    char* data = nullptr;
    std::uint32_t length = 0;
    if (binary) {
        plist_to_bin(root, &data, &length);
    } else {
        plist_to_xml(root, &data, &length);
    }
    std::string bytes(data, length);
    std::free(data);
    return bytes;
}

TEST(PropertyList, ReadsXmlAndBinaryAlike) {
    plist_t root = sampleDictionary();
    const std::string xml = serialise(root, false);
    const std::string binary = serialise(root, true);
    plist_free(root);

    // Both serialisations must give identical results through the same accessors.
    for (const auto& bytes : {xml, binary}) {
        const auto dict = parsePropertyList(bytes);
        ASSERT_TRUE(dict);
        EXPECT_EQ(*plistText(*dict, "Device Name"), "Test iPhone");
        EXPECT_EQ(*plistText(*dict, "Ca\u011f"), "\u00c7a\u011flar");
        EXPECT_EQ(formatIso8601(*plistDate(*dict, "Last Backup Date")), "2024-03-05T00:00:00Z");
        EXPECT_EQ(*dict->at("state").unsignedInteger(), 3u);
        EXPECT_EQ(*plistText(*dict->at("ApplicationProperties").dictionary(), "CFBundleVersion"), "42");
        EXPECT_EQ(dict->at("list").array()->size(), 2u);
        // An accessor asked for the wrong type gives nullptr or an empty optional, not a
        // conversion.
        EXPECT_EQ(plistText(*dict, "state"), nullptr);  // of another type
        EXPECT_FALSE(plistDate(*dict, "Device Name"));
    }
}

TEST(PropertyList, DatesWithAFractionReadTheSameBeforeAndAfter2001) {
    using std::chrono::milliseconds;
    using std::chrono::seconds;
    // Plist dates count from this reference point.
    const Date reference = *parseIso8601("2001-01-01T00:00:00Z");
    struct Case {
        std::int32_t seconds;  // as the library takes them: the date is seconds + microseconds
        std::int32_t microseconds;
        Date expected;
    };
    // The fraction is added after the whole seconds, also for negative ones. So -43200 s with
    // 250000 µs is 43199.75 s before the reference, not 43200.25.
    const std::vector<Case> cases{
        {kMarch5th2024, 250'000, *parseIso8601("2024-03-05T00:00:00Z") + milliseconds(250)},
        {0, 250'000, reference + milliseconds(250)},
        {-43'200, 250'000, reference - seconds(43'200) + milliseconds(250)},
        {-1'760'671, 423'530,
         reference - seconds(1'760'671) + milliseconds(423) + std::chrono::microseconds(530)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        plist_t root = plist_new_dict();
        plist_dict_set_item(root, "date", plist_new_date(c.seconds, c.microseconds));
        const std::string bytes = serialise(root, true);
        plist_free(root);
        const auto dict = parsePropertyList(bytes);
        ASSERT_TRUE(dict);
        const auto date = plistDate(*dict, "date");
        ASSERT_TRUE(date);
        // A tolerance of one microsecond covers rounding, since binary lists store dates as
        // floating-point seconds.
        EXPECT_LE(std::chrono::abs(*date - c.expected), std::chrono::microseconds(1));
    }
}

TEST(PropertyList, BadInputGivesNothing) {
    plist_t root = sampleDictionary();
    const std::string binary = serialise(root, true);
    const std::string xml = serialise(root, false);
    plist_free(root);
    plist_t array = plist_new_array();
    const std::string topLevelArray = serialise(array, false);
    plist_free(array);

    // Empty input, a top-level array (only a dictionary is accepted), plain text and half of the
    // XML must all be rejected.
    EXPECT_FALSE(parsePropertyList(""));
    EXPECT_FALSE(parsePropertyList(topLevelArray));
    EXPECT_FALSE(parsePropertyList("not a property list"));
    EXPECT_FALSE(parsePropertyList(xml.substr(0, xml.size() / 2)));
    // Every cut from 8 bytes on in steps of 7 (8, 15, 22, …) truncates the binary list, and each
    // one must fail.
    for (std::size_t cut = 8; cut < binary.size(); cut += 7) {
        EXPECT_FALSE(parsePropertyList(binary.substr(0, cut))) << cut;
    }
    // A well-formed list nesting 200 arrays deep must still be rejected.
    std::string deep = "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>a</key>";
    for (int i = 0; i < 200; ++i) {
        deep += "<array>";
    }
    for (int i = 0; i < 200; ++i) {
        deep += "</array>";
    }
    deep += "</dict></plist>";
    EXPECT_FALSE(parsePropertyList(deep));
}

TEST(PropertyList, NulInATextIsMalformedNotAnAbort) {
    using namespace std::string_literals;
    // A binary list of one dictionary entry; the key and the value are ASCII (0x51) or UTF-16
    // strings (0x62, two code units), one of them holding U+0000.
    const auto binary = [](const std::string& key, const std::string& value) {
        // Objects from offset 8: the dictionary (3 bytes), the key, the value; then the offset table.
        return "bplist00\xD1\x01\x02"s + key + value + "\x08\x0B"s + char(11 + key.size()) +
               std::string(6, '\0') + "\x01\x01"s + std::string(7, '\0') + "\x03"s + std::string(15, '\0') +
               char(11 + key.size() + value.size());
    };
    const std::string asciiKey = "\x51k"s;
    const std::string utf16Value = "\x62\x00\x62\x00\x00"s;  // "b", U+0000
    const std::string utf16Key = "\x62\x00\x61\x00\x00"s;    // "a", U+0000
    const std::string asciiValue = "\x51\x61"s;
    const std::string keyWithNul = binary(utf16Key, asciiValue);
    const std::string valueWithNul = binary(asciiKey, utf16Value);
    const std::string xmlWithNul = "<dict><key></key><string>\0</string></dict>"s;
    // Fixed sizes catch any change to the builder that would shift the offsets its table relies
    // on.
    ASSERT_EQ(keyWithNul.size(), 53u);
    ASSERT_EQ(valueWithNul.size(), 53u);
    ASSERT_EQ(xmlWithNul.size(), 42u);
    // A NUL in a binary key, a binary value or an XML string each gives nothing.
    EXPECT_FALSE(parsePropertyList(keyWithNul));
    EXPECT_FALSE(parsePropertyList(valueWithNul));
    EXPECT_FALSE(parsePropertyList(xmlWithNul));
    // The library also takes an object from inside the leading "bplist00": the key at offset 3, read
    // from its "i" as a UTF-16 string of nine code units, of which the sixth is U+0000.
    const std::string keyInTheMagic = "bplist00\xD1\x01\x02\x51\x61"s + std::string(9, '\0') + "\x08\x03\x0B"s +
                                      std::string(6, '\0') + "\x01\x01"s + std::string(7, '\0') + "\x03"s +
                                      std::string(15, '\0') + "\x16"s;
    ASSERT_EQ(keyInTheMagic.size(), 57u);
    EXPECT_FALSE(parsePropertyList(keyInTheMagic));

    // The same lists without the NUL read as usual.
    const auto clean = [](std::string text) { return text.replace(text.size() - 2, 2, "\x00\x63"s); };
    const auto keyRead = parsePropertyList(binary(clean(utf16Key), asciiValue));
    ASSERT_TRUE(keyRead);
    EXPECT_EQ(*plistText(*keyRead, "ac"), "a");
    const auto valueRead = parsePropertyList(binary(asciiKey, clean(utf16Value)));
    ASSERT_TRUE(valueRead);
    EXPECT_EQ(*plistText(*valueRead, "k"), "bc");
}

TEST(PropertyList, TextThatIsNotUtf8IsNoText) {
    // The XML reader passes bytes through as they are.
    const auto dict = parsePropertyList(
        "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>"
        "<key>bad</key><string>/Users/u/\xff.xcodeproj</string><key>good</key><string>Caf\xc3\xa9</string>"
        "</dict></plist>");
    ASSERT_TRUE(dict);
    // The raw value is kept as text, but plistText refuses it because it is not valid UTF-8; the
    // valid "good" entry still comes through.
    ASSERT_NE(dict->at("bad").text(), nullptr);
    EXPECT_EQ(plistText(*dict, "bad"), nullptr);
    EXPECT_EQ(*plistText(*dict, "good"), "Caf\u00e9");
}

TEST(PropertyList, FilesGoThroughTheSafeReader) {
    test::TempDir dir;
    plist_t root = sampleDictionary();
    test::writeFile(dir / "Info.plist", serialise(root, true));
    plist_free(root);
    ASSERT_EQ(::symlink((dir / "Info.plist").c_str(), (dir / "link.plist").c_str()), 0);
    // A regular file is read, but a symlink to that same file is refused, and a missing file gives
    // nothing.
    EXPECT_TRUE(FS::readPlist(dir / "Info.plist"));
    EXPECT_FALSE(FS::readPlist(dir / "link.plist"));
    EXPECT_FALSE(FS::readPlist(dir / "missing.plist"));
}

TEST(MediumDate, DateOnlyInTheGivenLocale) {
    const Date date = *parseIso8601("2024-03-05T12:00:00Z");
    // The same date prints with a different order and style per locale. Without a locale the
    // output must be non-empty and must not contain the hour 12.
    EXPECT_EQ(mediumDateText(date, "en_US"), "Mar 5, 2024");
    EXPECT_EQ(mediumDateText(date, "tr_TR"), "5 Mar 2024");
    EXPECT_FALSE(mediumDateText(date).empty());
    EXPECT_EQ(mediumDateText(date).find("12"), std::string::npos);  // no time of day
}

}  // namespace
}  // namespace tovra
