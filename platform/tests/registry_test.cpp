/*
 * Tests the registry emulation in three layers: the .reg text form (formatting, parsing, round
 * trips, regedit's own files, refusals and bad encodings), RegistryKey calls made through the
 * store, and the store file's guards (lock ownership and mode, write rights, a lock held too long,
 * FIFOs, preserved encoding and line ends, value line numbers, and races between threads and
 * between processes). The helpers Sz, Bytes, Set, Query and QueryDword build value bytes and read
 * them back through the public key calls. Each test that touches the store first makes a
 * testing::TempRoot, which RegistryStore::StorePath() and its problem messages then refer to. The
 * multi-process tests start platform_registry_writer_child from the test program's folder, in one
 * case under strace.
 */
#include "platform/registry.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/reg_file.h"
#include "platform/reg_text_form.h"
#include "platform/registry_store.h"
#include "platform/text.h"
#include "platform/win_error.h"
#include "testing/child_program.h"
#include "testing/eventually.h"
#include "testing/os_for_tests.h"
#include "testing/temp_root.h"

namespace ruzd::platform {
namespace {

using ::testing::HasSubstr;

// A REG_SZ's bytes: the text as UTF-16LE plus a two-byte null. For example, Sz("C:\\Ruzd") is 7
// characters × 2 + 2 = 16 bytes.
std::string Sz(std::string_view text) {
    return Utf8ToUtf16leBytes(text) + std::string(2, '\0');
}

// Each int is narrowed to one char, so values 0..255 give exactly those bytes. Bytes({0x5e, 0x23,
// 0, 0}) is the little-endian DWORD 0x235e.
std::string Bytes(std::initializer_list<int> bytes) {
    std::string result;
    for (int b : bytes) {
        result += static_cast<char>(b);
    }
    return result;
}

// Reads the whole file in binary mode, so CR bytes, byte-order marks and UTF-16 zero bytes reach
// the comparisons unchanged.
std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Binary mode with truncation writes the bytes exactly as given, with no newline translation. The
// CRLF and UTF-16 tests depend on this.
void WriteFile(const std::filesystem::path& path, std::string_view text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Creates the key, or opens it if it already exists, under HKEY_LOCAL_MACHINE with full access. A
// failure marks the test failed but returns whatever key the call left, so later calls on it
// report their own errors.
RegistryKey CreateKey(std::string_view path) {
    RegistryKey key;
    EXPECT_EQ(RegistryKey::LocalMachine().CreateSubKey(path, RegAccess::kAllAccess, &key),
              kErrorSuccess);
    return key;
}

// The string's size is passed as the byte count, so embedded zero bytes are part of the value.
uint32_t Set(const RegistryKey& key, std::string_view name, uint32_t type,
             const std::string& data) {
    return key.SetValue(name, type, data.data(), static_cast<uint32_t>(data.size()));
}

// Type and bytes of a value, or the error.
struct Queried {
    // Holds the first failing call's code. type and data are meaningful only when this is
    // kErrorSuccess.
    uint32_t error = 0;
    uint32_t type = 0;
    std::string data;
};

// Two calls: the first passes no buffer and learns the type and size. The second fills a buffer of
// exactly that size. If that second call fails, its error replaces the first one's.
Queried Query(const RegistryKey& key, std::string_view name) {
    Queried result;
    uint32_t size = 0;
    result.error = key.QueryValue(name, &result.type, nullptr, &size);
    if (result.error == kErrorSuccess) {
        result.data.resize(size);
        result.error = key.QueryValue(name, nullptr, result.data.data(), &size);
    }
    return result;
}

// Reads at most four bytes. Any error, including a missing value, yields 0, which lets the
// counting tests start from nothing.
uint32_t QueryDword(const RegistryKey& key, std::string_view name) {
    uint32_t value = 0;
    uint32_t size = sizeof value;
    return key.QueryValue(name, nullptr, &value, &size) == kErrorSuccess ? value : 0;
}

// --- The text form ---------------------------------------------------------------------------

TEST(RegFile, EveryValueTypeSurvivesTheTextForm) {
    // The nameless root stands for HKEY_LOCAL_MACHINE: its sub-keys print as sections below that
    // hive.
    RegNode root("");
    RegNode* key = root.AddSubkey("Software")->AddSubkey("Ruzd")->AddSubkey("Pelwix");
    // The empty name is the default value, which is written as @.
    key->SetValue("", kRegSz, Sz("default"));
    key->SetValue("Local TCP port", kRegDword, Bytes({0x5e, 0x23, 0, 0}));
    // The backslashes and quotes must come out escaped inside the quoted text (see the expectation
    // at 597).
    key->SetValue("Debug Directory", kRegSz, Sz("C:\\Ruzd\\\"Logging\"\\"));
    key->SetValue("Unicode \xE2\x82\xAC", kRegSz, Sz("caf\xC3\xA9 \xF0\x9F\x98\x80"));
    key->SetValue("Expand", kRegExpandSz, Sz("%TEMP%\\x"));
    // Two strings, each with its own null, then an empty string that ends the list.
    key->SetValue("Multi", kRegMultiSz, Sz("one") + Sz("two") + std::string(2, '\0'));
    key->SetValue("Binary", kRegBinary, Bytes({0, 1, 0xfe, 0xff}));
    key->SetValue("Empty binary", kRegBinary, "");
    key->SetValue("Qword", kRegQword, Bytes({1, 2, 3, 4, 5, 6, 7, 8}));
    key->SetValue("None", kRegNone, Bytes({9}));
    // A type number with no name of its own is written as hex(12345).
    key->SetValue("Odd type", 0x12345, Bytes({7}));
    // Two bytes cannot be written as dword:, so the value falls back to hex(4).
    key->SetValue("Short dword", kRegDword, Bytes({1, 2}));
    // These strings cannot be written as plain quoted text (no null, odd size, a line break, an
    // inner null). The round trip below checks that their type and bytes survive.
    key->SetValue("Sz without null", kRegSz, Utf8ToUtf16leBytes("abc"));
    key->SetValue("Sz with odd size", kRegSz, "abc");
    key->SetValue("Sz with line break", kRegSz, Sz("a\r\nb"));
    key->SetValue("Sz with inner null", kRegSz, Sz("a") + Sz("b"));
    // One hundred bytes are too many for one 80-column line, which forces continuation lines.
    key->SetValue("Long", kRegBinary, std::string(100, '\x5a'));
    // A key with no values still gets a section of its own.
    root.AddSubkey("Software")->AddSubkey("Empty key");

    const std::string text = FormatRegFile(root);
    EXPECT_THAT(text, ::testing::StartsWith("Windows Registry Editor Version 5.00\n\n"));
    EXPECT_THAT(text, HasSubstr("[HKEY_LOCAL_MACHINE\\Software\\Ruzd\\Pelwix]\n"));
    EXPECT_THAT(text, HasSubstr("[HKEY_LOCAL_MACHINE\\Software\\Empty key]\n"));
    EXPECT_THAT(text, HasSubstr("\n@=\"default\"\n"));
    EXPECT_THAT(text, HasSubstr("\n\"Local TCP port\"=dword:0000235e\n"));
    EXPECT_THAT(text, HasSubstr("\n\"Debug Directory\"=\"C:\\\\Ruzd\\\\\\\"Logging\\\"\\\\\"\n"));
    // %TEMP%\x is 8 characters: 16 bytes plus a 2-byte null gives the 18 pairs shown.
    EXPECT_THAT(text, HasSubstr("\n\"Expand\"=hex(2):25,00,54,00,45,00,4d,00,50,00,25,00,5c,00,"
                                "78,00,00,00\n"));
    EXPECT_THAT(text, HasSubstr("\n\"Binary\"=hex:00,01,fe,ff\n"));
    EXPECT_THAT(text, HasSubstr("\n\"Empty binary\"=hex:\n"));
    EXPECT_THAT(text, HasSubstr("\n\"Qword\"=hex(b):01,02,03,04,05,06,07,08\n"));
    EXPECT_THAT(text, HasSubstr("\n\"Odd type\"=hex(12345):07\n"));
    EXPECT_THAT(text, HasSubstr("\n\"Short dword\"=hex(4):01,02\n"));
    EXPECT_THAT(text, HasSubstr("\n\"Sz without null\"=hex(1):61,00,62,00,63,00\n"));
    EXPECT_THAT(text, HasSubstr(",\\\n  5a,"));  // long lists are continued
    // Every line, continuations included, stays within 80 characters.
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        EXPECT_LE(line.size(), 80u) << line;
    }

    RegNode parsed("");
    std::string error;
    // Formatting the parsed tree again must give identical text, so the format is a fixed point of
    // parse then format.
    ASSERT_TRUE(ParseRegFile(text, &parsed, &error)) << error;
    EXPECT_EQ(FormatRegFile(parsed), text);
    // Find ignores the case of key names.
    const RegNode* back = parsed.Find({"software", "RUZD", "pelwix"});
    ASSERT_NE(back, nullptr);
    // Values keep both their count and their order through the text form.
    ASSERT_EQ(back->values().size(), key->values().size());
    for (size_t i = 0; i < key->values().size(); ++i) {
        EXPECT_EQ(back->values()[i].name, key->values()[i].name);
        EXPECT_EQ(back->values()[i].type, key->values()[i].type) << key->values()[i].name;
        EXPECT_EQ(back->values()[i].data, key->values()[i].data) << key->values()[i].name;
    }
    EXPECT_NE(parsed.Find({"Software", "Empty key"}), nullptr);
}

TEST(RegFile, ReadsWhatTheRegistryEditorWrites) {
    // A byte-order mark, CRLF line ends, a comment, a continued hex line, upper-case hex digits, a
    // DWORD shorter than eight digits, and the same key reopened in a later section with a
    // lower-case hive.
    const std::string text =
        "\xEF\xBB\xBFWindows Registry Editor Version 5.00\r\n"
        "\r\n"
        "; a comment\r\n"
        "[HKEY_LOCAL_MACHINE\\Software\\Dialogic\\Configuration]\r\n"
        "\"DNASDKDIR\"=\"C:\\\\Program Files\\\\Dialogic\\\\\"\r\n"
        "\"Path\"=hex(2):43,00,3a,00,\\\r\n"
        "  5c,00,00,00\r\n"
        "\"Count\"=dword:0000000A\r\n"
        "\r\n"
        "[hkey_local_machine\\Software\\Dialogic\\Configuration]\r\n"
        "\"count\"=dword:b\r\n";
    RegNode root("");
    std::string error;
    ASSERT_TRUE(ParseRegFile(text, &root, &error)) << error;
    const RegNode* key = root.Find({"Software", "Dialogic", "Configuration"});
    ASSERT_NE(key, nullptr);
    // Three values, not four: "count" in the second section is the same value as "Count".
    ASSERT_EQ(key->values().size(), 3u);
    // Value names are found regardless of case.
    EXPECT_EQ(key->FindValue("dnasdkdir")->data, Sz("C:\\Program Files\\Dialogic\\"));
    EXPECT_EQ(key->FindValue("Path")->type, kRegExpandSz);
    EXPECT_EQ(key->FindValue("Path")->data, Sz("C:\\"));
    // A later section of the same key adds to it; the value keeps its first spelling.
    EXPECT_EQ(key->values()[2].name, "Count");
    // dword:b from the later section replaced the earlier 0x0A.
    EXPECT_EQ(key->FindValue("Count")->data, Bytes({0x0b, 0, 0, 0}));
    // Each value knows the line it stands on (the first of a continued one, the last that set
    // it).
    EXPECT_EQ(key->FindValue("DNASDKDIR")->line, 5u);
    EXPECT_EQ(key->FindValue("Path")->line, 6u);
    EXPECT_EQ(key->FindValue("Count")->line, 11u);
}

TEST(RegFile, RefusesTextThatIsNotAStore) {
    const std::string header = "Windows Registry Editor Version 5.00\n";
    const std::string section = "[HKEY_LOCAL_MACHINE\\a]\n";
    // Each text below is refused, and the error names a line. Only the Version 5.00 header is
    // accepted, so a REGEDIT4 file counts as malformed.
    for (const std::string& text : {
             std::string("REGEDIT4\n"),
             header + "\"a\"=dword:1\n",                 // value outside a key
             header + "[HKEY_CURRENT_USER\\a]\n",        // other hive
             header + "[HKEY_LOCAL_MACHINE\\a\\\\b]\n",  // empty key name
             header + "[HKEY_LOCAL_MACHINE\\a\n",        // no ']'
             header + section + "\"a\"=\"unterminated\n",
             header + section + "\"a\"=\"text\" trailing\n",
             header + section + "\"a\"=dword:123456789\n",  // nine digits
             header + section + "\"a\"=dword:xyz\n", header + section + "\"a\"=hex:1,2g\n",
             header + section + "\"a\"=hex(zz):01\n", header + section + "\"a\"\n",
             header + section + "a=dword:1\n", header + section + "\"a\"=-\n",
             header + section + "\\\n\n",    // a lone continuation, then nothing
             header + section + "\\\n",      // a lone continuation at the end
             header + section + "\\\n\\\n",  // continuations only
         }) {
        RegNode root("");
        std::string error;
        EXPECT_FALSE(ParseRegFile(text, &root, &error)) << text;
        EXPECT_THAT(error, HasSubstr("line ")) << text;
    }
    // Empty input is an empty store: no header is needed when there is nothing in it.
    RegNode empty("");
    EXPECT_TRUE(ParseRegFile("", &empty));
    EXPECT_TRUE(empty.subkeys().empty());
}

TEST(RegFile, ReadsUtf16FromTheRegistryEditorAndNamesTheLineOfABadEncoding) {
    const std::string header = "Windows Registry Editor Version 5.00\r\n\r\n";
    const std::string section = "[HKEY_LOCAL_MACHINE\\Software\\Ruzd]\r\n";
    // The UTF-16LE byte-order mark.
    const std::string mark = "\xFF\xFE";
    const std::string regedit =
        mark + Utf8ToUtf16leBytes(header + section + "\"Folder\"=\"C:\\\\caf\xC3\xA9\"\r\n");
    RegNode root("");
    std::string error;
    RegTextForm form;
    // form records how the text was stored. Passing it back to FormatRegFile writes the same mark
    // and the same line ends again.
    ASSERT_TRUE(ParseRegFile(regedit, &root, &error, &form)) << error;
    EXPECT_EQ(form, (RegTextForm{RegTextForm::Encoding::kUtf16leWithBom, true}));
    EXPECT_EQ(root.Find({"Software", "Ruzd"})->FindValue("Folder")->data, Sz("C:\\caf\xC3\xA9"));
    EXPECT_THAT(FormatRegFile(root, form),
                ::testing::StartsWith(mark + Utf8ToUtf16leBytes(header)));

    // Each malformed encoding names its line, and where it can, it shows the line with bad bytes
    // replaced or escaped.
    struct Bad {
        std::string bytes;
        std::string error;
    };
    for (const Bad& bad : std::vector<Bad>{
             {mark + Utf8ToUtf16leBytes(header + section + "\"a\"=\"") + Bytes({0x00, 0xD8}) +
                  Utf8ToUtf16leBytes("\"\r\n"),
              "line 4: an unpaired surrogate in UTF-16LE text: \"a\"=\"\xEF\xBF\xBD\""},
             {mark + Utf8ToUtf16leBytes(header) + "[", "line 3: UTF-16LE text ends in half a"},
             {"\xFE\xFF" + header, "line 1: UTF-16 big-endian text"},
             {header + section + "\"a\"=\"caf\xE9\"\r\n",
              "line 4: not UTF-8 text: \"a\"=\"caf\\xe9\""},
             {header + section + "no\tkey\r\n", "line 4: neither a key nor a value: no\\x09key"},
         }) {
        RegNode refused("");
        EXPECT_FALSE(ParseRegFile(bad.bytes, &refused, &error));
        EXPECT_THAT(error, HasSubstr(bad.error));
    }
}

// --- Keys and values through the store -------------------------------------------------------

TEST(RegistryKey, CreateReportsWhetherTheKeyIsNewAndKeepsTheFirstSpelling) {
    testing::TempRoot root;
    RegistryKey key;
    RegDisposition disposition{};
    ASSERT_EQ(RegistryKey::LocalMachine().CreateSubKey("Software\\Ruzd\\Pelwix",
                                                       RegAccess::kAllAccess, &key, &disposition),
              kErrorSuccess);
    EXPECT_EQ(disposition, RegDisposition::kCreatedNewKey);
    // The path is reported as it was first spelled.
    EXPECT_EQ(key.Path(), "Software\\Ruzd\\Pelwix");

    RegistryKey again;
    // Different case and a trailing backslash still open the same key, and the first spelling is
    // kept.
    ASSERT_EQ(RegistryKey::LocalMachine().CreateSubKey("SOFTWARE\\ruzd\\PELWIX\\",
                                                       RegAccess::kAllAccess, &again, &disposition),
              kErrorSuccess);
    EXPECT_EQ(disposition, RegDisposition::kOpenedExistingKey);
    EXPECT_EQ(again.Path(), "Software\\Ruzd\\Pelwix");

    RegistryKey child;
    // A path relative to an open key makes the missing middle key Sub as well.
    ASSERT_EQ(key.CreateSubKey("Sub\\Leaf", RegAccess::kRead, &child, &disposition), kErrorSuccess);
    EXPECT_EQ(disposition, RegDisposition::kCreatedNewKey);
    EXPECT_EQ(child.Path(), "Software\\Ruzd\\Pelwix\\Sub\\Leaf");

    RegistryKey missing;
    // A missing key fails with kErrorFileNotFound and leaves the handle closed.
    EXPECT_EQ(
        RegistryKey::LocalMachine().OpenSubKey("Software\\Nothing", RegAccess::kRead, &missing),
        kErrorFileNotFound);
    EXPECT_FALSE(missing.IsOpen());
    // A leading backslash, or an empty part between two backslashes, is a bad path name.
    EXPECT_EQ(RegistryKey::LocalMachine().OpenSubKey("\\Software", RegAccess::kRead, &missing),
              kErrorBadPathname);
    EXPECT_EQ(RegistryKey::LocalMachine().CreateSubKey("a\\\\b", RegAccess::kRead, &missing),
              kErrorBadPathname);
    // A 256-character name and a name containing a line break are refused as invalid parameters. A
    // line break would split a line of the text form.
    EXPECT_EQ(
        RegistryKey::LocalMachine().CreateSubKey(std::string(256, 'k'), RegAccess::kRead, &missing),
        kErrorInvalidParameter);
    EXPECT_EQ(RegistryKey::LocalMachine().CreateSubKey("line\nbreak", RegAccess::kRead, &missing),
              kErrorInvalidParameter);
    // A name that is no UTF-8 would leave a store that cannot be read again.
    EXPECT_EQ(RegistryKey::LocalMachine().CreateSubKey("caf\xE9", RegAccess::kRead, &missing),
              kErrorInvalidParameter);
    // The same UTF-8 rule holds for value names.
    EXPECT_EQ(Set(key, "caf\xE9", kRegDword, Bytes({1, 0, 0, 0})), kErrorInvalidParameter);
}

TEST(RegistryKey, ValueNamesIgnoreCaseAndKeepTheirFirstSpelling) {
    testing::TempRoot root;
    RegistryKey key = CreateKey("Software\\Ruzd\\Pelwix");
    ASSERT_EQ(Set(key, "Local TCP Port", kRegDword, Bytes({1, 0, 0, 0})), kErrorSuccess);
    // The same name in other case replaces the value. Its data becomes 2, and the stored name
    // keeps the first spelling.
    ASSERT_EQ(Set(key, "LOCAL TCP PORT", kRegDword, Bytes({2, 0, 0, 0})), kErrorSuccess);
    EXPECT_EQ(QueryDword(key, "local tcp port"), 2u);
    std::string name;
    ASSERT_EQ(key.EnumValue(0, &name, nullptr, nullptr, nullptr), kErrorSuccess);
    EXPECT_EQ(name, "Local TCP Port");
    // Only one value exists, so index 1 is past the end.
    EXPECT_EQ(key.EnumValue(1, &name, nullptr, nullptr, nullptr), kErrorNoMoreItems);
    EXPECT_THAT(ReadFile(RegistryStore::StorePath()),
                HasSubstr("\"Local TCP Port\"=dword:00000002\n"));
}

TEST(RegistryKey, QueryReportsSizesAndMoreData) {
    testing::TempRoot root;
    RegistryKey key = CreateKey("Software\\Ruzd\\Pelwix");
    const std::string text = Sz("C:\\Ruzd");  // 16 bytes
    ASSERT_EQ(Set(key, "Debug Directory", kRegSz, text), kErrorSuccess);

    uint32_t type = 0;
    uint32_t size = 0;
    // With no buffer, the call reports just the type and the size needed.
    EXPECT_EQ(key.QueryValue("Debug Directory", &type, nullptr, &size), kErrorSuccess);
    EXPECT_EQ(type, kRegSz);
    EXPECT_EQ(size, text.size());

    char small[4] = {'x', 'x', 'x', 'x'};
    size = sizeof small;
    // A buffer that is too small gets kErrorMoreData and the size needed (16), and nothing is
    // written into it.
    EXPECT_EQ(key.QueryValue("Debug Directory", nullptr, small, &size), kErrorMoreData);
    EXPECT_EQ(size, text.size());
    EXPECT_EQ(std::string(small, 4), "xxxx");

    char exact[16];
    size = sizeof exact;
    EXPECT_EQ(key.QueryValue("Debug Directory", nullptr, exact, &size), kErrorSuccess);
    EXPECT_EQ(std::string(exact, size), text);

    // A buffer without a size is an invalid parameter. With no buffer and no size, the call only
    // checks that the value exists.
    EXPECT_EQ(key.QueryValue("Debug Directory", nullptr, exact, nullptr), kErrorInvalidParameter);
    EXPECT_EQ(key.QueryValue("Missing", &type, nullptr, &size), kErrorFileNotFound);
    EXPECT_EQ(key.QueryValue("Debug Directory", nullptr, nullptr, nullptr), kErrorSuccess);

    // The default value is the empty name.
    ASSERT_EQ(Set(key, "", kRegDword, Bytes({7, 0, 0, 0})), kErrorSuccess);
    EXPECT_EQ(QueryDword(key, ""), 7u);
    EXPECT_THAT(ReadFile(RegistryStore::StorePath()), HasSubstr("\n@=dword:00000007\n"));
}

TEST(RegistryKey, EnumeratesValuesInOrderAndSubKeysByName) {
    testing::TempRoot root;
    RegistryKey key = CreateKey("Software\\Ruzd\\Pelwix");
    // Values are inserted in the order b, a, c, so index 1 is a.
    ASSERT_EQ(Set(key, "b", kRegDword, Bytes({1, 0, 0, 0})), kErrorSuccess);
    ASSERT_EQ(Set(key, "a", kRegBinary, Bytes({1, 2, 3, 4, 5})), kErrorSuccess);
    ASSERT_EQ(Set(key, "c", kRegSz, Sz("x")), kErrorSuccess);

    std::string name;
    uint32_t type = 0;
    char data[8];
    uint32_t size = 2;
    // Two bytes cannot hold the 5-byte binary value: kErrorMoreData, with the needed size 5
    // written back.
    EXPECT_EQ(key.EnumValue(1, &name, &type, data, &size), kErrorMoreData);
    EXPECT_EQ(size, 5u);
    size = sizeof data;
    ASSERT_EQ(key.EnumValue(1, &name, &type, data, &size), kErrorSuccess);
    EXPECT_EQ(name, "a");
    EXPECT_EQ(type, kRegBinary);
    EXPECT_EQ(std::string(data, size), Bytes({1, 2, 3, 4, 5}));
    // Sz("x") is 2 + 2 = 4 bytes.
    ASSERT_EQ(key.EnumValue(2, &name, nullptr, nullptr, &size), kErrorSuccess);
    EXPECT_EQ(name, "c");
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(key.EnumValue(3, &name, nullptr, nullptr, nullptr), kErrorNoMoreItems);
    // A data buffer without a size is refused here as it is by QueryValue.
    EXPECT_EQ(key.EnumValue(0, &name, nullptr, data, nullptr), kErrorInvalidParameter);

    RegistryKey sub;
    for (const char* child : {"zeta", "Alpha", "beta"}) {
        ASSERT_EQ(key.CreateSubKey(child, RegAccess::kRead, &sub), kErrorSuccess);
    }
    std::vector<std::string> names;
    for (uint32_t i = 0; key.EnumSubKey(i, &name) == kErrorSuccess; ++i) {
        names.push_back(name);
    }
    // Sub-keys come back sorted by name regardless of case, whatever order they were made in.
    EXPECT_THAT(names, ::testing::ElementsAre("Alpha", "beta", "zeta"));
    EXPECT_EQ(key.EnumSubKey(3, &name), kErrorNoMoreItems);
}

TEST(RegistryKey, DeleteRules) {
    testing::TempRoot root;
    RegistryKey key = CreateKey("Software\\Ruzd\\Pelwix");
    RegistryKey leaf;
    ASSERT_EQ(key.CreateSubKey("Parent\\Leaf", RegAccess::kAllAccess, &leaf), kErrorSuccess);
    ASSERT_EQ(Set(leaf, "v", kRegDword, Bytes({1, 0, 0, 0})), kErrorSuccess);

    // A key that still has a sub-key is not deleted.
    EXPECT_EQ(key.DeleteSubKey("Parent"), kErrorAccessDenied);  // it has a sub-key
    EXPECT_EQ(key.DeleteSubKey("Missing"), kErrorFileNotFound);
    // An empty name is refused rather than taken to mean this key itself.
    EXPECT_EQ(key.DeleteSubKey(""), kErrorInvalidParameter);
    // A sub-key path is matched regardless of case.
    EXPECT_EQ(key.DeleteSubKey("parent\\LEAF"), kErrorSuccess);
    EXPECT_EQ(key.DeleteSubKey("Parent\\Leaf"), kErrorFileNotFound);
    // A handle to a deleted key stays valid as an object but finds its key gone.
    EXPECT_EQ(Query(leaf, "v").error, kErrorKeyDeleted);
    EXPECT_EQ(Set(leaf, "v", kRegDword, Bytes({2, 0, 0, 0})), kErrorKeyDeleted);
    EXPECT_EQ(key.DeleteSubKey("Parent"), kErrorSuccess);

    ASSERT_EQ(Set(key, "gone", kRegDword, Bytes({1, 0, 0, 0})), kErrorSuccess);
    // Deleting a value ignores case; a second delete finds nothing.
    EXPECT_EQ(key.DeleteValue("GONE"), kErrorSuccess);
    EXPECT_EQ(key.DeleteValue("gone"), kErrorFileNotFound);
    EXPECT_EQ(Query(key, "gone").error, kErrorFileNotFound);
}

TEST(RegistryKey, AccessRules) {
    testing::TempRoot root;
    CreateKey("Software\\Ruzd\\Pelwix");
    RegistryKey reader;
    ASSERT_EQ(
        RegistryKey::LocalMachine().OpenSubKey("Software\\Ruzd\\Pelwix", RegAccess::kRead, &reader),
        kErrorSuccess);
    // A key opened for reading only refuses every change: setting or deleting a value, and
    // creating a sub-key.
    EXPECT_EQ(Set(reader, "v", kRegDword, Bytes({1, 0, 0, 0})), kErrorAccessDenied);
    EXPECT_EQ(reader.DeleteValue("v"), kErrorAccessDenied);
    RegistryKey child;
    EXPECT_EQ(reader.CreateSubKey("New", RegAccess::kRead, &child), kErrorAccessDenied);

    RegistryKey closed;
    // A default-constructed key is closed, so every call on it fails with kErrorInvalidHandle.
    EXPECT_EQ(Query(closed, "v").error, kErrorInvalidHandle);
    EXPECT_EQ(closed.OpenSubKey("", RegAccess::kRead, &child), kErrorInvalidHandle);

    RegistryKey moved = std::move(reader);
    EXPECT_TRUE(moved.IsOpen());
    EXPECT_FALSE(reader.IsOpen());  // NOLINT(bugprone-use-after-move): moving closes the source
    moved.Close();
    // Close() leaves the key closed, like a default-constructed one.
    EXPECT_EQ(moved.EnumSubKey(0, nullptr), kErrorInvalidHandle);
}

TEST(RegistryKey, SeesChangesMadeToTheFileAndRefusesToOverwriteABrokenOne) {
    testing::TempRoot root;
    RegistryKey key = CreateKey("Software\\Ruzd\\Pelwix");
    ASSERT_EQ(Set(key, "v", kRegDword, Bytes({1, 0, 0, 0})), kErrorSuccess);
    EXPECT_EQ(QueryDword(key, "v"), 1u);

    // An edit by hand (a different file of another size) is picked up by the next read.
    WriteFile(RegistryStore::StorePath(),
              "Windows Registry Editor Version 5.00\n\n"
              "[HKEY_LOCAL_MACHINE\\Software\\Ruzd\\Pelwix]\n\"v\"=dword:00000102\n\"w\"=hex:01\n");
    EXPECT_EQ(QueryDword(key, "v"), 0x102u);

    const std::string broken = "Windows Registry Editor Version 5.00\n[HKEY_LOCAL_MACHINE\\x\n";
    WriteFile(RegistryStore::StorePath(), broken);
    // A store that cannot be parsed makes reads kErrorInvalidData. Changes are refused too, and
    // the file is left byte for byte as it was.
    EXPECT_EQ(Query(key, "v").error, kErrorInvalidData);
    EXPECT_EQ(Set(key, "v", kRegDword, Bytes({3, 0, 0, 0})), kErrorInvalidData);
    EXPECT_EQ(ReadFile(RegistryStore::StorePath()), broken);
    EXPECT_EQ(RegistryStore::Problem(),
              "Cannot read the registry file " + RegistryStore::StorePath().string() +
                  " (left as it is): line 2: section without ']': [HKEY_LOCAL_MACHINE\\x");
}

// Every change of the registry takes the store's lock: another account that could hold it would
// stall the node's settings, so it is the owner's alone.
TEST(RegistryStore, TheLockIsItsOwnersAlone) {
    // The test needs root because RunAsAnotherAccount changes account.
    ASSERT_TRUE(testing::RunningAsRoot()) << "only root may act as another account";
    testing::TempRoot root;
    // Search permission on the root lets the other account reach the lock file inside it.
    std::filesystem::permissions(root.path(), std::filesystem::perms::others_exec,
                                 std::filesystem::perm_options::add);
    RegistryKey key = CreateKey("Software\\Ruzd\\Pelwix");
    const std::filesystem::path lock = RegistryStore::StorePath().string() + ".lock";
    // An older build left the lock open to everyone.
    std::filesystem::permissions(lock, std::filesystem::perms(0644));
    // While the lock file is mode 0644, the other account can open it and take a shared lock
    // without waiting.
    ASSERT_EQ(testing::RunAsAnotherAccount(
                  {"/usr/bin/flock", "-n", "-s", lock.string(), "/usr/bin/true"}),
              0);
    // A change resets the lock file's mode to 0600, so after it the other account's nonblocking
    // flock fails.
    ASSERT_EQ(Set(key, "v", kRegDword, Bytes({1, 0, 0, 0})), kErrorSuccess);
    EXPECT_EQ(std::filesystem::status(lock).permissions() & std::filesystem::perms::all,
              std::filesystem::perms(0600));
    EXPECT_NE(testing::RunAsAnotherAccount(
                  {"/usr/bin/flock", "-n", "-s", lock.string(), "/usr/bin/true"}),
              0);
}

// A lock file of another account is refused at once, its owner named, though root could open
// it: the other account may hold it for ever and open it to anyone again. Nothing waits on it,
// and the store stays as it was.
TEST(RegistryStore, ALockFileOfAnotherAccountIsRefusedAtOnceNamingItsOwner) {
    ASSERT_TRUE(testing::RunningAsRoot()) << "only root may act as another account";
    testing::TempRoot root;
    std::filesystem::permissions(root.path(), std::filesystem::perms::others_exec,
                                 std::filesystem::perm_options::add);
    RegistryKey key = CreateKey("Software\\Ruzd\\Pelwix");
    ASSERT_EQ(Set(key, "v", kRegDword, Bytes({1, 0, 0, 0})), kErrorSuccess);
    const std::string before = ReadFile(RegistryStore::StorePath());
    const std::filesystem::path lock = RegistryStore::StorePath().string() + ".lock";
    // uid and gid 65534 are the ones the messages in these tests name as nobody.
    ASSERT_EQ(::chown(lock.c_str(), 65534, 65534), 0);
    std::optional<testing::AnotherAccountLock> holder;
    // The other account now holds an exclusive lock on its own lock file.
    holder.emplace("-x", lock);
    ASSERT_TRUE(holder->Holds());

    // Taking the problem clears any earlier one, so the check that follows sees only this change's
    // problem.
    RegistryStore::TakeChangeProblem();
    // The change is refused with kErrorAccessDenied without waiting on the lock.
    EXPECT_EQ(Set(key, "v", kRegDword, Bytes({2, 0, 0, 0})), kErrorAccessDenied);
    EXPECT_THAT(RegistryStore::TakeChangeProblem(),
                ::testing::StartsWith("the lock file " + lock.string() +
                                      " belongs to another account (uid 65534"));
    // A problem is handed out once; after that the call returns an empty string.
    EXPECT_EQ(RegistryStore::TakeChangeProblem(), "") << "a problem is said once";
    EXPECT_EQ(ReadFile(RegistryStore::StorePath()), before);
    EXPECT_EQ(QueryDword(key, "v"), 1u) << "reading needs no lock";

    // Given back to this account, it serves again.
    holder.reset();
    ASSERT_EQ(::chown(lock.c_str(), ::geteuid(), ::getegid()), 0);
    ASSERT_EQ(Set(key, "v", kRegDword, Bytes({3, 0, 0, 0})), kErrorSuccess);
    EXPECT_EQ(QueryDword(key, "v"), 3u);
}

// Whoever else may write the store, or the root that holds it, could change the node's settings:
// no change is made there, and the problem names the file. A store the account's own group may
// write is rewritten with no write right but its owner's.
TEST(RegistryStore, NoChangeWhereAnotherAccountMayWriteAndTheRewriteIsTheOwnersAlone) {
    testing::TempRoot root;
    RegistryKey key = CreateKey("Software\\Ruzd\\Pelwix");
    ASSERT_EQ(Set(key, "v", kRegDword, Bytes({1, 0, 0, 0})), kErrorSuccess);
    const std::filesystem::path store = RegistryStore::StorePath();
    const std::string before = ReadFile(store);
    // Clears any earlier problem before the checks.
    RegistryStore::TakeChangeProblem();

    // A store every account may write refuses the change, and the problem names both the root and
    // the store.
    std::filesystem::permissions(store, std::filesystem::perms(0666));
    EXPECT_EQ(Set(key, "v", kRegDword, Bytes({2, 0, 0, 0})), kErrorAccessDenied);
    EXPECT_EQ(RegistryStore::TakeChangeProblem(),
              "the platform root " + root.path().string() +
                  " is refused: another account may write its registry file " + store.string() +
                  " (mode 0666, writable by every account)");
    std::filesystem::permissions(store, std::filesystem::perms(0644));
    // The root folder being writable by every account refuses the change just as the store's mode
    // does.
    std::filesystem::permissions(root.path(), std::filesystem::perms(0777));
    EXPECT_EQ(Set(key, "v", kRegDword, Bytes({2, 0, 0, 0})), kErrorAccessDenied);
    EXPECT_THAT(RegistryStore::TakeChangeProblem(),
                HasSubstr("another account may write it (mode 0777, writable by every account)"));
    EXPECT_EQ(ReadFile(store), before);
    std::filesystem::permissions(root.path(), std::filesystem::perms(0700));

    // The group of the account's own (the test's), which only it is in.
    std::filesystem::permissions(store, std::filesystem::perms(0664));
    ASSERT_EQ(Set(key, "v", kRegDword, Bytes({3, 0, 0, 0})), kErrorSuccess);
    EXPECT_EQ(QueryDword(key, "v"), 3u);
    EXPECT_EQ(std::filesystem::status(store).permissions(), std::filesystem::perms(0644));
}

// A process of this account that hangs holding the lock costs a change a bounded wait, then the
// change fails saying so; once it lets go, changes go through again.
TEST(RegistryStore, ALockHeldTooLongGivesTheChangeUpAndSaysSo) {
    testing::TempRoot root;
    RegistryKey key = CreateKey("Software\\Ruzd\\Pelwix");
    const std::filesystem::path lock = RegistryStore::StorePath().string() + ".lock";
    // HoldLockCommand builds a command that takes an exclusive lock on the file and keeps it until
    // killed.
    const std::vector<std::string> command = testing::HoldLockCommand("-x", lock);
    const pid_t holder = testing::StartProgram(
        {.program = command[0], .arguments = {command.begin() + 1, command.end()}});
    ASSERT_GT(holder, 0);
    // Waits until a nonblocking shared flock fails, which shows the holder has the lock before the
    // change tries for it.
    ASSERT_TRUE(testing::Eventually([&] {
        return testing::RunProgram({.program = "/usr/bin/flock",
                                    .arguments = {"-n", "-s", lock.string(), "/usr/bin/true"}}) !=
               0;
    }));
    RegistryStore::TakeChangeProblem();
    // After a bounded wait, 8 seconds per the message, the change fails with kErrorLockViolation.
    EXPECT_EQ(Set(key, "v", kRegDword, Bytes({1, 0, 0, 0})), kErrorLockViolation);
    EXPECT_EQ(RegistryStore::TakeChangeProblem(),
              "the lock file " + lock.string() +
                  " was held by another process for 8 seconds; the change is given up");
    // Killing the holder releases its lock, so the next change goes through.
    testing::KillProgram(holder);
    testing::WaitForExitCode(holder);
    EXPECT_EQ(Set(key, "v", kRegDword, Bytes({1, 0, 0, 0})), kErrorSuccess);
    EXPECT_EQ(QueryDword(key, "v"), 1u);
}

// A FIFO in the store's place (or the lock's) would hold every reader and writer in open(2)
// until a writer came: each is refused at once, and the FIFO stays.
TEST(RegistryStore, AStoreOrALockThatIsAFifoIsRefusedAtOnce) {
    testing::TempRoot root;
    RegistryKey key = CreateKey("Software\\Ruzd\\Pelwix");
    const std::filesystem::path store = RegistryStore::StorePath();
    std::filesystem::remove(store);
    // A FIFO in the store's place is reported at once as not a regular file; nothing opens it and
    // blocks.
    ASSERT_EQ(::mkfifo(store.c_str(), 0600), 0);
    EXPECT_EQ(RegistryStore::Problem(), "Cannot read the registry file " + store.string() +
                                            " (left as it is): not a regular file");
    // Both reads and changes fail, and the change's problem gives the same reason.
    EXPECT_NE(Query(key, "v").error, kErrorSuccess);
    EXPECT_NE(Set(key, "v", kRegDword, Bytes({1, 0, 0, 0})), kErrorSuccess);
    EXPECT_EQ(RegistryStore::TakeChangeProblem(), "the registry file " + store.string() +
                                                      " cannot be read (left as it is): not a "
                                                      "regular file");
    // The FIFO is left where it was.
    EXPECT_TRUE(std::filesystem::is_fifo(store));

    std::filesystem::remove(store);
    const std::filesystem::path lock = store.string() + ".lock";
    // With the store removed, a FIFO now stands in the lock's place.
    std::filesystem::remove(lock);
    ASSERT_EQ(::mkfifo(lock.c_str(), 0600), 0);
    EXPECT_NE(Set(key, "v", kRegDword, Bytes({1, 0, 0, 0})), kErrorSuccess);
    EXPECT_EQ(RegistryStore::TakeChangeProblem(),
              "the lock file " + lock.string() + " cannot be opened: not a regular file");
    // Reading takes no lock. With no store file the store is empty, so the key this handle names
    // is gone: kErrorKeyDeleted.
    EXPECT_EQ(Query(key, "v").error, kErrorKeyDeleted) << "a reader is not held up either";
}

TEST(RegistryKey, AChangeKeepsTheEncodingAndLineEndsOfTheFile) {
    const std::string header = "Windows Registry Editor Version 5.00\r\n\r\n";
    const std::string key = "[HKEY_LOCAL_MACHINE\\Software]\r\n\"v\"=dword:00000001\r\n";
    const std::string utf16Newline = Bytes({'\n', 0});
    const std::string utf16CrNewline = Bytes({'\r', 0, '\n', 0});
    struct Form {
        std::string file;
        std::string mark;
        std::string newline;
        std::string crNewline;
    };
    // Three forms, all with CRLF line ends: plain UTF-8, UTF-8 with a byte-order mark, and
    // UTF-16LE with its mark.
    for (const Form& form : std::vector<Form>{
             {header + key, "", "\n", "\r\n"},
             {"\xEF\xBB\xBF" + header + key, "\xEF\xBB\xBF", "\n", "\r\n"},
             {"\xFF\xFE" + Utf8ToUtf16leBytes(header + key), "\xFF\xFE", utf16Newline,
              utf16CrNewline},
         }) {
        testing::TempRoot root;
        // With no file yet, Problem() reports nothing.
        EXPECT_EQ(RegistryStore::Problem(), std::nullopt) << "a missing store is an empty one";
        WriteFile(RegistryStore::StorePath(), form.file);
        EXPECT_EQ(RegistryStore::Problem(), std::nullopt);
        RegistryKey software = CreateKey("Software");
        ASSERT_EQ(Set(software, "w", kRegDword, Bytes({2, 0, 0, 0})), kErrorSuccess);
        const std::string written = ReadFile(RegistryStore::StorePath());
        EXPECT_NE(written, form.file);
        // After the mark comes the W of the header. In UTF-16LE that is byte 0x57 followed by a
        // zero byte, so the prefix check works for all three forms.
        EXPECT_TRUE(written.starts_with(form.mark + "W")) << written;
        size_t newlines = 0;
        size_t crNewlines = 0;
        // Counts each line end, and how many of them carry a CR before them. The CR check starts
        // newline.size() − crNewline.size() bytes before the match: 1 − 2 = −1 in UTF-8, 2 − 4 =
        // −2 in UTF-16.
        for (size_t at = written.find(form.newline); at != std::string::npos;
             at = written.find(form.newline, at + 1)) {
            ++newlines;
            crNewlines += written.compare(at + form.newline.size() - form.crNewline.size(),
                                          form.crNewline.size(), form.crNewline) == 0;
        }
        EXPECT_GT(newlines, 3u);
        // Every line of the rewritten file ends in CRLF, as the original did.
        EXPECT_EQ(crNewlines, newlines) << written;
        EXPECT_EQ(QueryDword(software, "v"), 1u);
        EXPECT_EQ(QueryDword(software, "w"), 2u);
    }
}

TEST(RegistryStore, ValueLinesAreThoseOfTheFileAsItStands) {
    testing::TempRoot root;
    WriteFile(RegistryStore::StorePath(),
              "Windows Registry Editor Version 5.00\n\n; the ports\n\n"
              "[HKEY_LOCAL_MACHINE\\Software\\Ruzd\\Pelwix]\n\"v\"=dword:00000001\n");
    const auto lineOf = [](const char* name) {
        size_t line = 0;
        // Read passes the parsed tree to the callback. The callback's return value is an error
        // code.
        RegistryStore::Read([&](const RegNode& tree) {
            line = tree.Find({"Software", "Ruzd", "Pelwix"})->FindValue(name)->line;
            return kErrorSuccess;
        });
        return line;
    };
    EXPECT_EQ(lineOf("v"), 6u);
    // A change writes the file anew (without the comment, with a section for each key): the
    // lines follow it.
    RegistryKey key = CreateKey("Software\\Ruzd\\Pelwix");
    ASSERT_EQ(Set(key, "w", kRegDword, Bytes({2, 0, 0, 0})), kErrorSuccess);
    // 8 and 9 fit this layout: the header, then the sections Software, Software\Ruzd and Pelwix,
    // each after a blank line, and then v and w.
    EXPECT_EQ(lineOf("v"), 8u);
    EXPECT_EQ(lineOf("w"), 9u);
}

TEST(RegistryKey, ThreadsChangingOneKeyLoseNothing) {
    testing::TempRoot root;
    constexpr int kRounds = 100;
    std::vector<std::thread> threads;
    for (const char* name : {"first", "second", "third"}) {
        // Each thread has its own handle and its own value, and raises it 100 times by reading it
        // and then writing it back plus one.
        threads.emplace_back([name] {
            RegistryKey key = CreateKey("Software\\Ruzd\\Race");
            for (int i = 0; i < kRounds; ++i) {
                const uint32_t next = QueryDword(key, name) + 1;
                // A thread's write would lose another thread's value only if a change rewrote the
                // store from a stale copy. Any loss shows as a count below 100.
                key.SetValue(name, kRegDword, &next, sizeof next);
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    RegistryKey key = CreateKey("Software\\Ruzd\\Race");
    for (const char* name : {"first", "second", "third"}) {
        EXPECT_EQ(QueryDword(key, name), static_cast<uint32_t>(kRounds)) << name;
    }
}

// --- Several processes -----------------------------------------------------------------------

pid_t Spawn(const std::string& program, const std::vector<std::string>& arguments) {
    // Starts the named program from the test program's folder. A pid that is not positive fails
    // the test.
    const pid_t pid = testing::StartProgram(
        {.program = testing::ProgramFolder() / program, .arguments = arguments});
    EXPECT_GT(pid, 0);
    return pid;
}

// Each writer takes the lock again as soon as it let go: a wait that only tried by the clock lost
// every time to the other on a machine whose disk was slow to flush, and gave its change up.
TEST(RegistryStore, TwoProcessesLoseNoUpdateAndReadersNeverSeeATornFile) {
    testing::TempRoot root;
    constexpr int kRounds = 500;
    // The child is given a value name and a round count.
    const std::string child = "platform_registry_writer_child";
    CreateKey("Software\\Ruzd\\Race");

    std::atomic<bool> writing{true};
    int parses = 0;
    int failures = 0;
    int regressions = 0;
    // Reads the file directly each time round the loop. A failed parse, or a missing key, counts
    // as having read a torn file.
    std::thread reader([&] {
        uint32_t lastFirst = 0;
        uint32_t lastSecond = 0;
        RegistryKey key;
        EXPECT_EQ(
            RegistryKey::LocalMachine().OpenSubKey("Software\\Ruzd\\Race", RegAccess::kRead, &key),
            kErrorSuccess);
        while (writing.load()) {
            RegNode tree("");
            if (!ParseRegFile(ReadFile(RegistryStore::StorePath()), &tree) ||
                tree.Find({"Software", "Ruzd", "Race"}) == nullptr) {
                ++failures;
                continue;
            }
            ++parses;
            // Each change renames a newer store into place, so what readers see only grows.
            const uint32_t first = QueryDword(key, "first");
            const uint32_t second = QueryDword(key, "second");
            // Each counter must never go down between two reads.
            regressions += first < lastFirst || second < lastSecond;
            lastFirst = first;
            lastSecond = second;
        }
    });

    const pid_t a = Spawn(child, {"first", std::to_string(kRounds)});
    const pid_t b = Spawn(child, {"second", std::to_string(kRounds)});
    EXPECT_EQ(testing::WaitForExitCode(a), 0);
    EXPECT_EQ(testing::WaitForExitCode(b), 0);
    // The reader stops only after both writers have exited.
    writing = false;
    reader.join();

    RegistryKey key = CreateKey("Software\\Ruzd\\Race");
    EXPECT_EQ(QueryDword(key, "first"), static_cast<uint32_t>(kRounds));
    EXPECT_EQ(QueryDword(key, "second"), static_cast<uint32_t>(kRounds));
    EXPECT_GT(parses, 0);
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(regressions, 0);
}

// The store's replacement fails for real, the system refusing its calls (strace): a failed
// close of the new file, which a file system may use to report a write it could not make,
// leaves the old store; a failed flush of the folder comes once the new store is in place, which
// is then not sure to outlive a power cut. Either is the change's failure, and says why.
TEST(RegistryStore, AReplacementWhoseCloseOrFolderFlushFailsIsTheChangesFailure) {
    testing::TempRoot root;
    CreateKey("Software\\Ruzd\\Race");
    const std::filesystem::path store = RegistryStore::StorePath();
    // The trace and error files are made beside the root, not inside it, so the listing check
    // after the failed close sees only the store and its lock.
    const std::filesystem::path trace =
        root.path().parent_path() / (root.path().filename().string() + ".trace");
    const std::filesystem::path errors =
        root.path().parent_path() / (root.path().filename().string() + ".err");
    struct Run {
        int exit_code;
        std::string errors;
    };
    // Runs the writer child once under strace with the given options, following its forks and
    // quietly. The child's stderr goes to a file.
    const auto writeOnce = [&](std::vector<std::string> strace) {
        testing::ProgramStart start;
        start.program = "/usr/bin/strace";
        start.arguments = {"-f", "-qq"};
        start.arguments.insert(start.arguments.end(), strace.begin(), strace.end());
        start.arguments.insert(
            start.arguments.end(),
            {"--", (testing::ProgramFolder() / "platform_registry_writer_child").string(), "v",
             "1"});
        start.stderr_file = errors;
        // The leak check cannot run under a tracer.
        start.environment = {"ASAN_OPTIONS=detect_leaks=0"};
        const int exit_code = testing::RunProgram(start);
        return Run{exit_code, ReadFile(errors)};
    };
    const std::string before = ReadFile(store);

    // Which close is the new file's: the program does the same each time from the same store.
    ASSERT_EQ(writeOnce({"-y", "-e", "trace=close", "-o", trace.string()}).exit_code, 0);
    std::istringstream closes(ReadFile(trace));
    size_t index = 0;
    size_t scratch = 0;
    // Numbers the close calls in order and stops at the first one on a file named store + "." that
    // is not the lock. Its number is then used as strace's when= count.
    for (std::string line; std::getline(closes, line) && scratch == 0;) {
        if (line.find("close(") == std::string::npos) {
            continue;
        }
        ++index;
        if (line.find(store.string() + ".") != std::string::npos &&
            line.find(".lock>") == std::string::npos) {
            scratch = index;
        }
    }
    ASSERT_GT(scratch, 0u) << ReadFile(trace);
    // Puts the store back as it was before the first run, so the second run makes the same calls
    // in the same order.
    WriteFile(store, before);
    const Run closed =
        writeOnce({"-e", "trace=close", "-e",
                   "inject=close:error=EIO:when=" + std::to_string(scratch), "-o", "/dev/null"});
    // The child exits with 1, the store is unchanged, and no scratch file is left behind.
    EXPECT_EQ(closed.exit_code, 1);
    EXPECT_THAT(closed.errors, HasSubstr("the registry file " + store.string() +
                                         " could not be replaced durably: "));
    EXPECT_EQ(ReadFile(store), before);
    for (const auto& entry : std::filesystem::directory_iterator(root.path())) {
        EXPECT_THAT(entry.path().filename().string(),
                    ::testing::AnyOf("registry.reg", "registry.reg.lock"))
            << "a scratch file is left";
    }

    // -P restricts tracing to calls on paths under the root, and every fsync there fails with EIO.
    const Run flushed = writeOnce({"-P", root.path().string(), "-e", "trace=fsync", "-e",
                                   "inject=fsync:error=EIO", "-o", "/dev/null"});
    EXPECT_EQ(flushed.exit_code, 1);
    EXPECT_THAT(flushed.errors, HasSubstr("the registry file " + store.string() +
                                          " could not be replaced durably: "));
    RegistryKey key = CreateKey("Software\\Ruzd\\Race");
    EXPECT_EQ(QueryDword(key, "v"), 1u) << "the new store is in place";
    std::filesystem::remove(trace);
    std::filesystem::remove(errors);
}

}  // namespace
}  // namespace ruzd::platform
