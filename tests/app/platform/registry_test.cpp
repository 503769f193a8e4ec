/*
 * Checks a registry-like store of keys and typed values in two forms, one in memory and one in
 * JSON files. The tests of RegistryStoreTest run once for each form, so both must give the same
 * status codes. Calls on a store name a root, a view and a path, while RegKey wraps these in a
 * handle that also checks access rights. The rest covers what only one form has: injected failures
 * for the memory store, and for the file store its layout, modes, damaged files and writers in
 * several processes.
 */
#include "platform/registry.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "temp_folder.h"

namespace nxdesk::reg {
namespace {

using test::ModeOf;
using test::ReadText;
using test::TempFolder;
using test::WriteText;

const wstring kUninstall = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\NXPdf";

// The same behaviour is asked of the fake and of the file store.
struct StoreKind {
  const char* name;
  std::unique_ptr<Registry> (*make)(const std::filesystem::path& folder);
};

// GoogleTest finds this overload by its name and argument type and uses it to print the parameter;
// otherwise it would dump the raw bytes of the struct.
void PrintTo(const StoreKind& kind, std::ostream* out) { *out << kind.name; }

// Each test gets a new folder and a new store, so no keys carry over. The folder is declared
// before the store, so the store is destroyed first, while its folder still exists.
class RegistryStoreTest : public ::testing::TestWithParam<StoreKind> {
 protected:
  void SetUp() override { store_ = GetParam().make(folder_.path()); }
  Registry& store() { return *store_; }

  TempFolder folder_;
  std::unique_ptr<Registry> store_;
};

TEST_P(RegistryStoreTest, ValuesRoundTripWithTheirTypes) {
  ASSERT_EQ(store().CreateKey(Root::kLocalMachine, View::k64, kUninstall), kSuccess);
  // The rows pick edge cases: the largest 32-bit number, an empty text, text beyond ASCII, and the
  // empty name, which stands for a key's default value.
  const std::pair<const char16_t*, Value> values[] = {
      {u"DisplayName", Value::Sz(u"NXPdf \u8F6C\u6362\u5668")},
      {u"UninstallString", Value::ExpandSz(u"%ProgramFiles%\\NXPdf\\uninst.exe")},
      {u"EstimatedSize", Value::Dword(0xFFFFFFFFu)},
      {u"NoModify", Value::Dword(1)},
      {u"", Value::Sz(u"default value")},
      {u"Empty", Value::Sz(u"")},
  };
  for (const auto& [name, value] : values) {
    ASSERT_EQ(store().SetValue(Root::kLocalMachine, View::k64, kUninstall, name, value), kSuccess);
  }
  // Reading starts only after every value is written, so a write that disturbed another name would
  // show here.
  for (const auto& [name, value] : values) {
    Value read;
    ASSERT_EQ(store().QueryValue(Root::kLocalMachine, View::k64, kUninstall, name, read), kSuccess);
    EXPECT_EQ(read, value);
  }
  Value expand;
  ASSERT_EQ(store().QueryValue(Root::kLocalMachine, View::k64, kUninstall, u"UninstallString",
                               expand),
            kSuccess);
  EXPECT_EQ(expand.type, ValueType::kExpandSz);  // not folded into REG_SZ

  // A value is replaced whole, its type too.
  ASSERT_EQ(store().SetValue(Root::kLocalMachine, View::k64, kUninstall, u"NoModify",
                             Value::Sz(u"yes")),
            kSuccess);
  Value replaced;
  // The lookup uses another case than the write did, and still finds the value that changed from a
  // number to text.
  store().QueryValue(Root::kLocalMachine, View::k64, kUninstall, u"nomodify", replaced);
  EXPECT_EQ(replaced, Value::Sz(u"yes"));
}

TEST_P(RegistryStoreTest, NamesCompareWithoutCaseAndKeepTheirSpelling) {
  ASSERT_EQ(store().CreateKey(Root::kCurrentUser, View::k64, u"Software\\NXPdf\\Reporting"),
            kSuccess);
  // This path differs in case from the first one and ends in a separator. It must reach the
  // existing NXPdf key and add Other beside Reporting, not create a second branch.
  ASSERT_EQ(store().CreateKey(Root::kCurrentUser, View::k64, u"SOFTWARE\\nxpdf\\Other\\"),
            kSuccess);
  ASSERT_EQ(store().SetValue(Root::kCurrentUser, View::k64, u"software\\NXPDF\\reporting",
                             u"DeviceId", Value::Sz(u"abc")),
            kSuccess);
  ASSERT_EQ(store().SetValue(Root::kCurrentUser, View::k64, u"Software\\NXPdf\\Reporting",
                             u"DEVICEID", Value::Sz(u"def")),
            kSuccess);

  std::vector<wstring> keys;
  ASSERT_EQ(store().EnumKeys(Root::kCurrentUser, View::k64, u"Software", keys), kSuccess);
  EXPECT_EQ(keys, std::vector<wstring>{u"NXPdf"});
  // The same vector is passed again, so the exact comparison also shows that the call replaces old
  // contents and does not append. Other comes before Reporting although it was created later.
  ASSERT_EQ(store().EnumKeys(Root::kCurrentUser, View::k64, u"software\\nxpdf", keys), kSuccess);
  EXPECT_EQ(keys, (std::vector<wstring>{u"Other", u"Reporting"}));
  std::vector<std::pair<wstring, Value>> values;
  ASSERT_EQ(store().EnumValues(Root::kCurrentUser, View::k64, u"Software\\NXPdf\\Reporting",
                               values),
            kSuccess);
  ASSERT_EQ(values.size(), 1u);
  // Writing DEVICEID changed the data to "def" but kept the spelling the value was first stored
  // under.
  EXPECT_EQ(values[0].first, u"DeviceId");
  EXPECT_EQ(values[0].second, Value::Sz(u"def"));
  // Only ASCII letters fold: U+00C4 and U+00E4 are different names.
  ASSERT_EQ(store().CreateKey(Root::kCurrentUser, View::k64, u"\u00C4"), kSuccess);
  EXPECT_EQ(store().OpenKey(Root::kCurrentUser, View::k64, u"\u00E4"), kFileNotFound);
}

TEST_P(RegistryStoreTest, KeyWithSubkeysIsNotDeleted) {
  const wstring parent = u"Software\\NXPdf";
  ASSERT_EQ(store().CreateKey(Root::kCurrentUser, View::k64, parent + u"\\Reporting"), kSuccess);
  ASSERT_EQ(store().SetValue(Root::kCurrentUser, View::k64, parent, u"Kept", Value::Dword(7)),
            kSuccess);

  // The refusal must leave the key as it was, so its value and its subkey are looked up again
  // right after.
  EXPECT_EQ(store().DeleteKey(Root::kCurrentUser, View::k64, parent), kAccessDenied);
  Value kept;
  EXPECT_EQ(store().QueryValue(Root::kCurrentUser, View::k64, parent, u"Kept", kept), kSuccess);
  EXPECT_EQ(store().OpenKey(Root::kCurrentUser, View::k64, parent + u"\\Reporting"), kSuccess);

  EXPECT_EQ(store().DeleteKey(Root::kCurrentUser, View::k64, parent + u"\\reporting"), kSuccess);
  // With the last subkey gone the same call succeeds, although the key still holds a value; only
  // subkeys block the delete.
  EXPECT_EQ(store().DeleteKey(Root::kCurrentUser, View::k64, parent), kSuccess);
  EXPECT_EQ(store().OpenKey(Root::kCurrentUser, View::k64, parent), kFileNotFound);
  EXPECT_EQ(store().DeleteKey(Root::kCurrentUser, View::k64, parent), kFileNotFound);
  // The empty path names the root itself, which can never be deleted this way.
  EXPECT_EQ(store().DeleteKey(Root::kCurrentUser, View::k64, u""), kAccessDenied);

  // The recursive delete takes the whole tree.
  ASSERT_EQ(store().CreateKey(Root::kClassesRoot, View::k64, u"http\\shell\\open\\command"),
            kSuccess);
  EXPECT_EQ(store().DeleteTree(Root::kClassesRoot, View::k64, u"HTTP"), kSuccess);
  EXPECT_EQ(store().OpenKey(Root::kClassesRoot, View::k64, u"http"), kFileNotFound);
}

TEST_P(RegistryStoreTest, ViewsAndRootsAreSeparate) {
  ASSERT_EQ(store().CreateKey(Root::kLocalMachine, View::k32, u"SOFTWARE\\NXPdf"), kSuccess);
  ASSERT_EQ(store().SetValue(Root::kLocalMachine, View::k32, u"SOFTWARE\\NXPdf", u"Path",
                             Value::Sz(u"32")),
            kSuccess);
  EXPECT_EQ(store().OpenKey(Root::kLocalMachine, View::k64, u"SOFTWARE\\NXPdf"), kFileNotFound);
  EXPECT_EQ(store().OpenKey(Root::kCurrentUser, View::k32, u"SOFTWARE\\NXPdf"), kFileNotFound);
  // The key now exists in the 64-bit view too, but empty. The kFileNotFound below is therefore
  // about the value, and it shows that the one from the 32-bit view does not shine through.
  ASSERT_EQ(store().CreateKey(Root::kLocalMachine, View::k64, u"SOFTWARE\\NXPdf"), kSuccess);
  Value value;
  EXPECT_EQ(store().QueryValue(Root::kLocalMachine, View::k64, u"SOFTWARE\\NXPdf", u"Path", value),
            kFileNotFound);
}

TEST_P(RegistryStoreTest, RefusesWhatNoStoreCanHold) {
  // Half of a surrogate pair is not valid UTF-16 and has no UTF-8 form, so a store that keeps its
  // text as JSON could not write it. The length is given because the text is one unit long.
  const wstring lone(u"\xD800", 1);
  struct Case {
    const char* what;
    Status status;
  };
  // The key must exist first; otherwise the bad values would be answered with kFileNotFound and
  // not with kInvalidParameter.
  ASSERT_EQ(store().CreateKey(Root::kCurrentUser, View::k64, u"Key"), kSuccess);
  // The calls run while the table is being filled, from top to bottom, and the loop below only
  // compares the statuses they returned.
  const Case cases[] = {
      {"empty part", store().CreateKey(Root::kCurrentUser, View::k64, u"a\\\\b")},
      {"leading separator", store().CreateKey(Root::kCurrentUser, View::k64, u"\\a")},
      {"part too long", store().CreateKey(Root::kCurrentUser, View::k64, wstring(256, u'k'))},
      {"lone surrogate key", store().CreateKey(Root::kCurrentUser, View::k64, u"a" + lone)},
      {"lone surrogate name",
       store().SetValue(Root::kCurrentUser, View::k64, u"Key", lone, Value::Sz(u"x"))},
      {"lone surrogate text",
       store().SetValue(Root::kCurrentUser, View::k64, u"Key", u"v", Value::Sz(lone))},
      {"unknown type", store().SetValue(Root::kCurrentUser, View::k64, u"Key", u"v",
                                        Value{static_cast<ValueType>(3), {}, 0})},
  };
  for (const Case& c : cases) EXPECT_EQ(c.status, kInvalidParameter) << c.what;
  // The longest allowed part has 255 units, one less than the part refused in the table.
  EXPECT_EQ(store().CreateKey(Root::kCurrentUser, View::k64, wstring(255, u'k')), kSuccess);
  EXPECT_EQ(store().SetValue(Root::kCurrentUser, View::k64, u"Missing", u"v", Value::Dword(1)),
            kFileNotFound);
  // Deleting "v" finds nothing, which shows that the refused writes above stored nothing under
  // that name.
  EXPECT_EQ(store().DeleteValue(Root::kCurrentUser, View::k64, u"Key", u"v"), kFileNotFound);
  std::vector<wstring> keys;
  EXPECT_EQ(store().EnumKeys(Root::kCurrentUser, View::k64, u"Missing", keys), kFileNotFound);
}

TEST_P(RegistryStoreTest, KeyHandleChecksItsRights) {
  RegKey key;
  EXPECT_EQ(RegKey::Open(store(), Root::kCurrentUser, u"Software\\NXPdf", kKeyRead, key),
            kFileNotFound);
  EXPECT_FALSE(key.IsOpen());
  // The failed open left the handle closed, and a closed handle answers kInvalidHandle without
  // reaching a store.
  EXPECT_EQ(key.SetValue(u"v", Value::Dword(1)), kInvalidHandle);

  RegKey writer;
  ASSERT_EQ(RegKey::Create(store(), Root::kCurrentUser, u"Software\\NXPdf", kKeyAllAccess, writer),
            kSuccess);
  ASSERT_EQ(writer.SetValue(u"LastSuccessfulDate", Value::Sz(wstring(255, u'd'))), kSuccess);
  ASSERT_EQ(writer.SetValue(u"Long", Value::Sz(wstring(256, u'd'))), kSuccess);
  ASSERT_EQ(writer.SetValue(u"Count", Value::Dword(3)), kSuccess);
  RegKey sub;
  ASSERT_EQ(writer.CreateSubKey(u"Reporting", kKeyAllAccess, sub), kSuccess);
  EXPECT_EQ(sub.path(), u"Software\\NXPdf\\Reporting");

  ASSERT_EQ(RegKey::Open(store(), Root::kCurrentUser, u"software\\nxpdf", kKeyRead, key), kSuccess);
  // The rights belong to the handle and not to the key: the writer above still has full access to
  // the same key while this one may only read.
  EXPECT_EQ(key.SetValue(u"v", Value::Dword(1)), kAccessDenied);
  EXPECT_EQ(key.DeleteValue(u"Count"), kAccessDenied);
  RegKey denied;
  EXPECT_EQ(key.CreateSubKey(u"New", kKeyAllAccess, denied), kAccessDenied);

  // 255 units and the NUL fill 512 bytes exactly; one more does not fit.
  wstring text;
  EXPECT_EQ(key.QueryText(u"LastSuccessfulDate", text, 512), kSuccess);
  EXPECT_EQ(text.size(), 255u);
  EXPECT_EQ(key.QueryText(u"Long", text, 512), kMoreData);
  // Reading with the wrong getter is an error and not a conversion, in both directions: a number
  // is not turned into text, nor text into a number.
  EXPECT_EQ(key.QueryText(u"Count", text, 512), kUnsupportedType);
  std::uint32_t number = 0;
  // The value is still 3, so the DeleteValue that was refused above really changed nothing.
  EXPECT_EQ(key.QueryDword(u"Count", number), kSuccess);
  EXPECT_EQ(number, 3u);
  EXPECT_EQ(key.QueryDword(u"Long", number), kUnsupportedType);

  std::vector<wstring> names;
  ASSERT_EQ(key.SubKeyNames(names), kSuccess);
  EXPECT_EQ(names, std::vector<wstring>{u"Reporting"});
  RegKey query_only;
  // Reading values and listing subkeys are separate rights; with this one alone the names cannot
  // be listed.
  ASSERT_EQ(RegKey::Open(store(), Root::kCurrentUser, u"Software\\NXPdf", kKeyQueryValue,
                         query_only),
            kSuccess);
  EXPECT_EQ(query_only.SubKeyNames(names), kAccessDenied);

  // An empty name is refused, so it is never taken to mean the key itself.
  EXPECT_EQ(writer.DeleteSubKey(u""), kInvalidParameter);
  EXPECT_EQ(writer.DeleteSubKey(u"Reporting"), kSuccess);
  RegKey root;
  ASSERT_EQ(RegKey::Open(store(), Root::kCurrentUser, u"", kKeyAllAccess, root), kSuccess);
  // Software still contains NXPdf, so the plain delete is refused just as on the store, and only
  // the tree delete removes it.
  EXPECT_EQ(root.DeleteSubKey(u"Software"), kAccessDenied);
  EXPECT_EQ(root.DeleteSubTree(u"Software"), kSuccess);
  EXPECT_EQ(store().OpenKey(Root::kCurrentUser, View::k64, u"Software"), kFileNotFound);
}

TEST_P(RegistryStoreTest, AccessMaskSelectsTheView) {
  RegKey key32;
  ASSERT_EQ(RegKey::Create(store(), Root::kLocalMachine, u"SOFTWARE\\NXPdf",
                           kKeyAllAccess | kKeyWow64_32, key32),
            kSuccess);
  EXPECT_EQ(key32.view(), View::k32);
  ASSERT_EQ(key32.SetValue(u"Bits", Value::Dword(32)), kSuccess);
  RegKey sub;
  // The mask carries no view flag here. Taken by itself it would mean the 64-bit view, but the
  // parent's view wins.
  ASSERT_EQ(key32.CreateSubKey(u"Sub", kKeyAllAccess, sub), kSuccess);
  EXPECT_EQ(sub.view(), View::k32);  // a subkey stays in its parent's view

  RegKey key64;
  // The key was created only in the 32-bit view, so it is missing both when the 64-bit view is
  // asked for and when no view is given, as that defaults to 64.
  EXPECT_EQ(RegKey::Open(store(), Root::kLocalMachine, u"SOFTWARE\\NXPdf",
                         kKeyRead | kKeyWow64_64, key64),
            kFileNotFound);
  EXPECT_EQ(RegKey::Open(store(), Root::kLocalMachine, u"SOFTWARE\\NXPdf", kKeyRead, key64),
            kFileNotFound);
  EXPECT_EQ(ViewOf(0x200), View::k32);
  EXPECT_EQ(ViewOf(0x100), View::k64);
  EXPECT_EQ(ViewOf(0), View::k64);
}

// The folder goes unused, but the parameter must stay so that the function fits the pointer in
// StoreKind.
std::unique_ptr<Registry> MakeMemory(const std::filesystem::path&) {
  return std::make_unique<MemoryRegistry>();
}

// The user and machine folders are separate and do not exist yet; the store has to create them,
// the nested one included.
std::unique_ptr<Registry> MakeFiles(const std::filesystem::path& folder) {
  return std::make_unique<FileRegistry>(
      FileRegistry::Options{folder / "user" / "registry", folder / "machine"});
}

// The last argument turns each row's name into the end of the test name, such as ".../Memory".
// GoogleTest needs these to be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(Stores, RegistryStoreTest,
                         ::testing::Values(StoreKind{"Memory", &MakeMemory},
                                           StoreKind{"File", &MakeFiles}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MemoryRegistryTest, InjectedFailuresAreReturnedAndChangeNothing) {
  MemoryRegistry store;
  ASSERT_EQ(store.CreateKey(Root::kCurrentUser, View::k64, u"Key"), kSuccess);
  // The next two SetValue calls fail, while calls of another kind neither fail nor use up the
  // count. That is why CreateKey below succeeds between the two failures and the third write goes
  // through.
  store.FailNext(Operation::kSetValue, kAccessDenied, 2);
  EXPECT_EQ(store.SetValue(Root::kCurrentUser, View::k64, u"Key", u"a", Value::Dword(1)),
            kAccessDenied);
  EXPECT_EQ(store.CreateKey(Root::kCurrentUser, View::k64, u"Other"), kSuccess);  // other kind
  EXPECT_EQ(store.SetValue(Root::kCurrentUser, View::k64, u"Key", u"a", Value::Dword(1)),
            kAccessDenied);
  // The snapshot looks at the stored tree directly, so it shows that the failed writes left no
  // value behind.
  EXPECT_TRUE(store.Snapshot(Root::kCurrentUser, View::k64).subkeys.at(u"Key").values.empty());
  EXPECT_EQ(store.SetValue(Root::kCurrentUser, View::k64, u"Key", u"a", Value::Dword(1)),
            kSuccess);

  std::vector<wstring> seen;
  // The injector is asked before an operation runs and sees its kind and path. Any status other
  // than kSuccess becomes the result, and kSuccess lets the call go ahead. The path is a view, so
  // it is copied into a string to outlast the call.
  store.SetInjector([&](Operation op, Root, View, wstring_view path) {
    seen.emplace_back(path);
    return op == Operation::kQueryValue && path == u"Key" ? kRegistryIoFailed : kSuccess;
  });
  Value value;
  // The value was stored just above, so this failure can come only from the injector.
  EXPECT_EQ(store.QueryValue(Root::kCurrentUser, View::k64, u"Key", u"a", value), kRegistryIoFailed);
  EXPECT_EQ(store.OpenKey(Root::kCurrentUser, View::k64, u"Key"), kSuccess);
  // Both calls are listed, so the injector is also asked about operations it lets through.
  EXPECT_EQ(seen, (std::vector<wstring>{u"Key", u"Key"}));
}

class FileRegistryTest : public ::testing::Test {
 protected:
  // A fixed umask of 022 makes the file and folder modes checked below predictable; it applies to
  // the whole process, so the destructor restores it.
  FileRegistryTest() : old_umask_(::umask(022)) {}
  ~FileRegistryTest() override { ::umask(old_umask_); }
  // Neither folder exists when a test starts, and the first one is two levels deep, so creating
  // them is part of what is tested.
  FileRegistry::Options options() const { return {folder_ / "config" / "registry", folder_ / "root"}; }

  TempFolder folder_;
  mode_t old_umask_;
};

TEST_F(FileRegistryTest, HiveFileIsPrivateJsonOfTheAgreedShape) {
  FileRegistry store(options());
  ASSERT_EQ(store.CreateKey(Root::kCurrentUser, View::k64, u"Software\\NXPdf"), kSuccess);
  ASSERT_EQ(store.SetValue(Root::kCurrentUser, View::k64, u"Software\\NXPdf", u"DeviceId",
                           Value::Sz(u"\u4E2D")),
            kSuccess);
  ASSERT_EQ(store.SetValue(Root::kCurrentUser, View::k64, u"Software\\NXPdf", u"Runs",
                           Value::Dword(2)),
            kSuccess);
  const auto hive = folder_ / "config" / "registry" / "HKCU.json";
  EXPECT_EQ(hive, store.HivePath(Root::kCurrentUser));
  EXPECT_EQ(ModeOf(hive), 0600);
  EXPECT_EQ(ModeOf(hive.parent_path()), 0700);
  EXPECT_EQ(ModeOf(folder_ / "config" / "registry" / "HKCU.lock"), 0600);

  const auto expected = nlohmann::json::parse(R"({
    "format": 1,
    "views": {
      "32": {"keys": {}, "values": {}},
      "64": {"values": {}, "keys": {
        "Software": {"values": {}, "keys": {
          "NXPdf": {"keys": {}, "values": {
            "DeviceId": {"type": "REG_SZ", "data": "\u4e2d"},
            "Runs": {"type": "REG_DWORD", "data": 2}}}}}}}}})");
  EXPECT_EQ(nlohmann::json::parse(ReadText(hive)), expected);

  // Machine hives are readable by every account.
  ASSERT_EQ(store.CreateKey(Root::kLocalMachine, View::k64, u"SOFTWARE"), kSuccess);
  // With the umask at 022, others may read the hive and enter its folder, but only the owner may
  // write.
  EXPECT_EQ(ModeOf(folder_ / "root" / "HKLM.json"), 0644);
  EXPECT_EQ(ModeOf(folder_ / "root"), 0755);
}

TEST_F(FileRegistryTest, ReadsAHandWrittenHive) {
  std::filesystem::create_directories(folder_ / "root");
  // In the raw string the doubled backslash is JSON's own escape, so the stored text is %TEMP%\x
  // with one backslash. The views come in the opposite order to the previous test, and the lookups
  // use another case than the file.
  WriteText(folder_ / "root" / "HKLM.json", R"({"format":1,"views":{
      "64":{"values":{},"keys":{"SOFTWARE":{"values":{"Path":{"type":"REG_EXPAND_SZ",
        "data":"%TEMP%\\x"}},"keys":{}}}},
      "32":{"values":{},"keys":{}}}})");
  FileRegistry store(options());
  Value value;
  ASSERT_EQ(store.QueryValue(Root::kLocalMachine, View::k64, u"software", u"PATH", value), kSuccess);
  EXPECT_EQ(value, Value::ExpandSz(u"%TEMP%\\x"));
  EXPECT_EQ(store.OpenKey(Root::kLocalMachine, View::k32, u"software"), kFileNotFound);
}

TEST_F(FileRegistryTest, DamagedHiveIsReportedAndKept) {
  std::filesystem::create_directories(folder_ / "root");
  // Any one of these faults makes the whole hive invalid. The second has a format other than 1,
  // the third holds "A" and "a", which fold to the same name, the fourth a number one above the
  // 32-bit maximum of 4294967295, and the last a type the store does not take.
  const char* damaged[] = {
      "{\"format\":1,\"views\":",  // cut short
      R"({"format":2,"views":{"64":{"values":{},"keys":{}},"32":{"values":{},"keys":{}}}})",
      // two spellings of one name
      R"({"format":1,"views":{"64":{"values":{},"keys":{"A":{"values":{},"keys":{}},
          "a":{"values":{},"keys":{}}}},"32":{"values":{},"keys":{}}}})",
      R"({"format":1,"views":{"64":{"values":{"n":{"type":"REG_DWORD","data":4294967296}},
          "keys":{}},"32":{"values":{},"keys":{}}}})",
      R"({"format":1,"views":{"64":{"values":{"n":{"type":"REG_BINARY","data":"00"}},
          "keys":{}},"32":{"values":{},"keys":{}}}})",
  };
  FileRegistry store(options());
  for (const char* text : damaged) {
    WriteText(folder_ / "root" / "HKLM.json", text);
    // Even opening the root fails, though the fault may lie in a single value, so nothing is
    // served from a partly readable file.
    EXPECT_EQ(store.OpenKey(Root::kLocalMachine, View::k64, u""), kRegistryCorrupt) << text;
    EXPECT_EQ(store.CreateKey(Root::kLocalMachine, View::k64, u"New"), kRegistryCorrupt) << text;
    // The write was refused and the file is the same byte for byte, so a damaged hive can still be
    // repaired by hand and is not replaced by an empty one.
    EXPECT_EQ(ReadText(folder_ / "root" / "HKLM.json"), text);
  }
}

TEST_F(FileRegistryTest, WithoutMachineFolderMachineRootsAreReadOnlyAndEmpty) {
  // An empty machine folder means there is no place for machine hives. Reads then act as if they
  // were empty, and writes are denied rather than sent to the user's folder.
  FileRegistry store({folder_ / "user", {}});
  EXPECT_TRUE(store.HivePath(Root::kLocalMachine).empty());
  EXPECT_EQ(store.OpenKey(Root::kLocalMachine, View::k64, u"SOFTWARE"), kFileNotFound);
  EXPECT_EQ(store.CreateKey(Root::kLocalMachine, View::k64, u"SOFTWARE"), kAccessDenied);
  // Classes count as a machine root here, so they are refused in the same way.
  EXPECT_EQ(store.CreateKey(Root::kClassesRoot, View::k64, u"http"), kAccessDenied);
}

TEST_F(FileRegistryTest, DefaultUserFolderFollowsXdgConfigHome) {
  const char* old = std::getenv("XDG_CONFIG_HOME");
  // The old value is copied because setenv may invalidate the pointer; later the pointer only
  // tells whether the variable was set at all.
  std::string saved = old ? old : "";
  ::setenv("XDG_CONFIG_HOME", (folder_ / "cfg").c_str(), 1);
  EXPECT_EQ(FileRegistry::DefaultUserFolder(), folder_ / "cfg" / "nxpdf" / "registry");
  ::setenv("XDG_CONFIG_HOME", "relative/ignored", 1);
  // A relative value is ignored, so the result must not be built from it. What it is instead
  // depends on the home folder of the account, so that is not checked.
  EXPECT_NE(FileRegistry::DefaultUserFolder(), std::filesystem::path("relative/ignored/nxpdf/registry"));
  if (old) {
    ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
  } else {
    ::unsetenv("XDG_CONFIG_HOME");
  }
}

// Two processes change one hive at the same time; every change is kept and
// the file stays valid throughout.
TEST_F(FileRegistryTest, ConcurrentWritersLoseNothing) {
  constexpr int kWrites = 20;
  const FileRegistry::Options opts = options();
  {
    // The key is made before the fork because SetValue on a missing key fails. The block ends the
    // life of this store, so the children do not inherit an open one and each builds its own.
    FileRegistry store(opts);
    ASSERT_EQ(store.CreateKey(Root::kCurrentUser, View::k64, u"Software\\NXPdf"), kSuccess);
  }
  pid_t children[2];
  for (int child = 0; child < 2; ++child) {
    children[child] = ::fork();
    ASSERT_GE(children[child], 0);
    // The child counts failures and reports them through its exit status, since a failed check
    // recorded there would be lost to the parent. It leaves by _exit, which skips destructors and
    // exit handlers, so it does not remove the shared folder or go on to run other tests.
    if (children[child] == 0) {
      FileRegistry store(opts);
      int failures = 0;
      for (int i = 0; i < kWrites; ++i) {
        wstring name = Utf8ToWide("w" + std::to_string(child) + "-" + std::to_string(i));
        failures += store.SetValue(Root::kCurrentUser, View::k64, u"Software\\NXPdf", name,
                                   Value::Dword(static_cast<std::uint32_t>(child * 1000 + i))) !=
                    kSuccess;
        // Adding a subkey as well mixes two kinds of change, so a writer that saved an outdated
        // copy of the hive would lose entries of either kind.
        failures += store.CreateKey(Root::kCurrentUser, View::k64,
                                    u"Software\\NXPdf\\K" + name) != kSuccess;
      }
      ::_exit(failures == 0 ? 0 : 1);
    }
  }
  for (pid_t pid : children) {
    int status = 0;
    // Both children must have ended before the file is read, or the counts below could be taken
    // too early.
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  // The file is parsed directly and not read through a store, so the check does not rely on the
  // code under test.
  const auto hive = nlohmann::json::parse(ReadText(opts.user_folder / "HKCU.json"));
  const auto& key = hive["views"]["64"]["keys"]["Software"]["keys"]["NXPdf"];
  // Two children with 20 writes each give 40 values and 40 subkeys; a lost update would make
  // either number smaller.
  ASSERT_EQ(key["values"].size(), 2u * kWrites);
  ASSERT_EQ(key["keys"].size(), 2u * kWrites);
  for (int child = 0; child < 2; ++child) {
    for (int i = 0; i < kWrites; ++i) {
      const std::string name = "w" + std::to_string(child) + "-" + std::to_string(i);
      EXPECT_EQ(key["values"][name]["data"], child * 1000 + i) << name;
      EXPECT_TRUE(key["keys"].contains("K" + name)) << name;
    }
  }
  // No temporary file was left behind.
  int entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(opts.user_folder)) {
    ++entries;
  }
  EXPECT_EQ(entries, 2);  // HKCU.json and HKCU.lock
}

}  // namespace
}  // namespace nxdesk::reg
