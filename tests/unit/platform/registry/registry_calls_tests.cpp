// The registry calls and the result codes the program relies on, case by case.
#include <unistd.h>

#include <array>
#include <cstring>

#include "platform/registry/registry_enum.h"
#include "registry_fixture.h"

namespace {

// Opens the key or makes it, and hands the caller a handle to close. A failure is recorded but
// does not stop the test, which then goes on with whatever handle the call left.
HKEY Create(HKEY root, const char* path, DWORD* disposition = nullptr) {
  HKEY h = nullptr;
  EXPECT_EQ(RegCreateKeyExA(root, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, disposition),
            ERROR_SUCCESS)
      << path;
  return h;
}

// Tells whether a path can be opened without leaving a handle behind: an opened key is closed
// again at once, and the result code is passed on for the caller to compare.
LONG OpenResult(HKEY root, const char* path) {
  HKEY h = reinterpret_cast<HKEY>(0x1);  // must come back NULL on failure
  LONG rc = RegOpenKeyExA(root, path, 0, KEY_READ, &h);
  if (rc == ERROR_SUCCESS) {
    EXPECT_NE(h, nullptr);
    RegCloseKey(h);
  } else {
    EXPECT_EQ(h, nullptr) << path;
  }
  return rc;
}

// Stores exactly the bytes given and adds no final zero, so a caller who wants one must count it
// in: "abc" stores three bytes, std::string("abc\0", 4) stores four. The ASSERT ends this helper
// alone; the calling test runs on.
void Set(HKEY h, const char* name, DWORD type, const std::string& bytes) {
  ASSERT_EQ(RegSetValueExA(h, name, 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                           static_cast<DWORD>(bytes.size())),
            ERROR_SUCCESS);
}

// A key that cannot be opened gives the single entry "<missing>", so that callers can tell it from
// a key that exists but has no subkeys, which gives an empty list.
std::vector<std::string> Subkeys(HKEY root, const char* path) {
  HKEY h = nullptr;
  std::vector<std::string> names;
  if (RegOpenKeyExA(root, path, 0, KEY_READ, &h) != ERROR_SUCCESS) return {"<missing>"};
  EXPECT_EQ(RegEnumSubkeys(h, &names), ERROR_SUCCESS);
  RegCloseKey(h);
  return names;
}

using RegistryCallsTest = RegistryTest;

struct QueryCase {
  const char* name;
  int bufferSize;  // -1: no buffer, only the size is asked
  LONG result;
  // The full size of the value even when the buffer is too small, so a caller can retry with
  // enough room. For a missing value it keeps what was passed in.
  DWORD size;  // *lpcbData afterwards
  DWORD type;
  std::string buffer;  // the buffer's first bytes afterwards; the rest keeps its 0xCC fill
};

// Runs one table of queries against values that differ in type, length and ending. The size
// parameter works both ways: it carries the buffer's room in and the value's size out.
TEST_F(RegistryCallsTest, QueryValueResultCodesAndSizes) {
  HKEY h = Create(HKEY_CURRENT_USER, "Software\\Query");
  Set(h, "Text", REG_SZ, std::string("abc\0", 4));
  // Stored without a final zero. With room to spare the query adds one to the buffer but does not
  // count it: four bytes of room give "abc" and a zero with size 3. With exactly three bytes the
  // call still succeeds, and no zero is added.
  Set(h, "NoZero", REG_SZ, "abc");
  Set(h, "Number", REG_DWORD, std::string("\x78\x56\x34\x12", 4));
  Set(h, "Blob", REG_BINARY, std::string("\x01\x00\x00\x00", 4));
  Set(h, nullptr, REG_SZ, std::string("def\0", 4));
  Set(h, "Empty", REG_BINARY, "");
  // Zeros inside the data must not cut it short: all five bytes come back, along with the type
  // number as it was set.
  Set(h, "Odd", 7, std::string("a\0b\0\0", 5));

  const std::string untouched;
  const QueryCase cases[] = {
      {"Text", 4, ERROR_SUCCESS, 4, REG_SZ, std::string("abc\0", 4)},
      {"Text", 3, ERROR_MORE_DATA, 4, REG_SZ, untouched},
      {"Text", 0, ERROR_MORE_DATA, 4, REG_SZ, untouched},
      {"Text", -1, ERROR_SUCCESS, 4, REG_SZ, untouched},
      {"TEXT", 16, ERROR_SUCCESS, 4, REG_SZ, std::string("abc\0", 4)},
      {"NoZero", 4, ERROR_SUCCESS, 3, REG_SZ, std::string("abc\0", 4)},
      {"NoZero", 3, ERROR_SUCCESS, 3, REG_SZ, "abc"},
      {"Number", 4, ERROR_SUCCESS, 4, REG_DWORD, "\x78\x56\x34\x12"},
      {"Number", 2, ERROR_MORE_DATA, 4, REG_DWORD, untouched},
      {"Blob", 16, ERROR_SUCCESS, 4, REG_BINARY, std::string("\x01\x00\x00\x00", 4)},
      {nullptr, 16, ERROR_SUCCESS, 4, REG_SZ, std::string("def\0", 4)},
      {"", 16, ERROR_SUCCESS, 4, REG_SZ, std::string("def\0", 4)},
      {"Empty", 16, ERROR_SUCCESS, 0, REG_BINARY, untouched},
      {"Odd", 16, ERROR_SUCCESS, 5, 7, std::string("a\0b\0\0", 5)},
      {"Missing", 16, ERROR_FILE_NOT_FOUND, 16, 0xEEEE, untouched},
  };
  for (const QueryCase& c : cases) {
    SCOPED_TRACE(std::string(c.name ? c.name : "(null)") + " into " + std::to_string(c.bufferSize));
    std::array<BYTE, 16> buffer;
    buffer.fill(0xCC);
    // When no buffer is passed the size still starts at 16, so an answer of 4 shows that the call
    // wrote it.
    DWORD size = c.bufferSize < 0 ? 16 : static_cast<DWORD>(c.bufferSize);
    // A marker that none of the stored values has as its type. The "Missing" row expects to find
    // it again, which shows that a failed lookup leaves the type alone.
    DWORD type = 0xEEEE;
    LONG rc = RegQueryValueExA(h, c.name, nullptr, &type,
                               c.bufferSize < 0 ? nullptr : buffer.data(), &size);
    EXPECT_EQ(rc, c.result);
    EXPECT_EQ(size, c.size);
    EXPECT_EQ(type, c.type);
    // All 16 bytes are compared, not just the value's own. For "NoZero" into 4 that means "abc", a
    // zero and twelve 0xCC bytes. A partial copy on ERROR_MORE_DATA or a write beyond the value
    // would show up here.
    std::string expected = c.buffer + std::string(16 - c.buffer.size(), '\xCC');
    EXPECT_EQ(std::string(buffer.begin(), buffer.end()), expected);
  }

  // Type and size may each be left out.
  DWORD size = 16;
  BYTE buffer[16];
  EXPECT_EQ(RegQueryValueExA(h, "Number", nullptr, nullptr, buffer, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 4u);
  DWORD type = 0;
  EXPECT_EQ(RegQueryValueExA(h, "Blob", nullptr, &type, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_BINARY);
  // A buffer without a size, or a reserved pointer, is refused.
  EXPECT_EQ(RegQueryValueExA(h, "Blob", nullptr, &type, buffer, nullptr), ERROR_INVALID_PARAMETER);
  DWORD reserved = 0;
  // The pointer itself is refused, even though the number it points to is zero.
  EXPECT_EQ(RegQueryValueExA(h, "Blob", &reserved, &type, buffer, &size), ERROR_INVALID_PARAMETER);
  RegCloseKey(h);
}

struct GetCase {
  const char* subKey;
  const char* name;
  DWORD flags;
  int bufferSize;  // -1: no buffer, only the size is asked
  LONG result;
  DWORD size;          // *pcbData afterwards
  DWORD type;          // *pdwType afterwards (0xEEEE: left alone)
  std::string buffer;  // the buffer's first bytes afterwards (only checked on success)
};

// RegGetValueA goes from an open key and a subkey path straight to the value, so the caller has no
// handle to close for the subkey. Its flags also say which types are acceptable, a filter that
// RegQueryValueExA lacks.
TEST_F(RegistryCallsTest, GetValueReadsOneValueOfASubkeyInOneCall) {
  HKEY h = Create(HKEY_CURRENT_USER, "Software\\Get\\Inner");
  Set(h, "Text", REG_SZ, std::string("abc\0", 4));
  Set(h, "Number", REG_DWORD, std::string("\x78\x56\x34\x12", 4));
  Set(h, nullptr, REG_BINARY, std::string("\x01\x02", 2));
  RegCloseKey(h);

  // A type outside the flags gives ERROR_UNSUPPORTED_TYPE: "Number" read as REG_SZ still reports
  // size 4, but the type stays at its marker. A missing value or subkey leaves both size and type
  // as they were passed in.
  const GetCase cases[] = {
      {"Software\\Get\\Inner", "Text", RRF_RT_ANY, 16, ERROR_SUCCESS, 4, REG_SZ,
       std::string("abc\0", 4)},
      {"software\\get\\INNER", "TEXT", RRF_RT_REG_SZ, 16, ERROR_SUCCESS, 4, REG_SZ,
       std::string("abc\0", 4)},
      {"Software\\Get\\Inner", "Text", RRF_RT_ANY, 3, ERROR_MORE_DATA, 4, REG_SZ, ""},
      {"Software\\Get\\Inner", "Text", RRF_RT_ANY, -1, ERROR_SUCCESS, 4, REG_SZ, ""},
      {"Software\\Get\\Inner", "Number", RRF_RT_REG_SZ | RRF_RT_REG_DWORD, 16, ERROR_SUCCESS, 4,
       REG_DWORD, "\x78\x56\x34\x12"},
      {"Software\\Get\\Inner", "Number", RRF_RT_REG_SZ, 16, ERROR_UNSUPPORTED_TYPE, 4, 0xEEEE, ""},
      {"Software\\Get\\Inner", nullptr, RRF_RT_REG_BINARY, 16, ERROR_SUCCESS, 2, REG_BINARY,
       "\x01\x02"},
      {"Software\\Get\\Inner", "Missing", RRF_RT_ANY, 16, ERROR_FILE_NOT_FOUND, 16, 0xEEEE, ""},
      {"Software\\Get\\Gone", "Text", RRF_RT_ANY, 16, ERROR_FILE_NOT_FOUND, 16, 0xEEEE, ""},
      {"Software\\Get\\Inner\\", "Text", RRF_RT_ANY, 16, ERROR_SUCCESS, 4, REG_SZ,
       std::string("abc\0", 4)},
  };
  for (const GetCase& c : cases) {
    SCOPED_TRACE(std::string(c.subKey) + " " + (c.name ? c.name : "(null)") + " into " +
                 std::to_string(c.bufferSize));
    std::array<BYTE, 16> buffer;
    buffer.fill(0xCC);
    DWORD size = c.bufferSize < 0 ? 16 : static_cast<DWORD>(c.bufferSize);
    DWORD type = 0xEEEE;
    LONG rc = RegGetValueA(HKEY_CURRENT_USER, c.subKey, c.name, c.flags, &type,
                           c.bufferSize < 0 ? nullptr : buffer.data(), &size);
    EXPECT_EQ(rc, c.result);
    EXPECT_EQ(size, c.size);
    EXPECT_EQ(type, c.type);
    if (rc == ERROR_SUCCESS) {
      // The row without a buffer succeeds too; its expected text is empty, so nothing is compared
      // there.
      EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + c.buffer.size()), c.buffer);
    }
  }

  // The key itself, named by an open handle and no subkey; a closed handle is refused.
  HKEY inner = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Get\\Inner", 0, KEY_READ, &inner),
            ERROR_SUCCESS);
  // A size of zero is not too small here: with no buffer the call just reports the size needed.
  DWORD size = 0;
  EXPECT_EQ(RegGetValueA(inner, nullptr, "Text", RRF_RT_ANY, nullptr, nullptr, &size),
            ERROR_SUCCESS);
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(RegGetValueA(inner, "", "Text", RRF_RT_ANY, nullptr, nullptr, &size), ERROR_SUCCESS);
  RegCloseKey(inner);
  EXPECT_EQ(RegGetValueA(inner, nullptr, "Text", RRF_RT_ANY, nullptr, nullptr, &size),
            ERROR_INVALID_HANDLE);
}

// Writing "hwnd" must hit the value already stored as "HWND". Type and data are replaced as a
// whole, so none of the ten old bytes remain behind the four new ones, while the name keeps the
// spelling of the first write.
TEST_F(RegistryCallsTest, SetValueReplacesTypeAndBytesAndKeepsTheNameSpelling) {
  HKEY h = Create(HKEY_LOCAL_MACHINE, "Software\\Orrinvale\\Tarnview\\Inst");
  Set(h, "HWND", REG_SZ, std::string("long text\0", 10));
  Set(h, "hwnd", REG_BINARY, std::string("\x2a\x00\x00\x00", 4));
  std::vector<RegValueEntry> values;
  ASSERT_EQ(RegEnumValueEntries(h, &values), ERROR_SUCCESS);
  // Has to stop the test on failure, because the lines below read the first entry.
  ASSERT_EQ(values.size(), 1u);
  EXPECT_EQ(values[0].name, "HWND");
  EXPECT_EQ(values[0].type, REG_BINARY);
  EXPECT_EQ(values[0].data, (std::vector<BYTE>{0x2a, 0, 0, 0}));
  RegCloseKey(h);
}

// The disposition shows whether a spelling led to a new key or to the existing one, which a handle
// alone would not tell. The second create differs in case and ends in a backslash, yet must open
// the first key.
TEST_F(RegistryCallsTest, KeyNamesIgnoreAsciiCaseAndEmptyComponents) {
  DWORD disposition = 0;
  HKEY h = Create(HKEY_CURRENT_USER, "Software\\Orrinvale\\Caser", &disposition);
  EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
  RegCloseKey(h);
  h = Create(HKEY_CURRENT_USER, "SOFTWARE\\orrinvale\\CASER\\", &disposition);
  EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
  RegCloseKey(h);
  RegCloseKey(Create(HKEY_CURRENT_USER, "Software\\Orrinvale\\\xC3\x84rger"));  // "Ärger"

  // Leading, doubled and trailing backslashes leave empty components, which are skipped. A path
  // with no components at all, empty or NULL, therefore opens the root itself. Case is ignored for
  // ASCII letters alone, so the bytes of a non-ASCII letter must match exactly.
  struct Case {
    const char* path;
    LONG result;
  } cases[] = {
      {"Software\\Orrinvale\\Caser", ERROR_SUCCESS},
      {"software\\ORRINVALE\\caser", ERROR_SUCCESS},
      {"Software\\\\Orrinvale\\Caser\\", ERROR_SUCCESS},
      {"\\Software\\Orrinvale\\\\\\Caser\\\\", ERROR_SUCCESS},
      {"Software\\Orrinvale\\Caser\\Sub", ERROR_FILE_NOT_FOUND},
      {"Software/Orrinvale", ERROR_FILE_NOT_FOUND},  // a slash is part of a name
      {"Software\\Orrinvale\\\xC3\x84RGER", ERROR_SUCCESS},
      {"Software\\Orrinvale\\\xC3\xA4rger", ERROR_FILE_NOT_FOUND},  // "ärger": not ASCII
      {"", ERROR_SUCCESS},
      {nullptr, ERROR_SUCCESS},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(OpenResult(HKEY_CURRENT_USER, c.path), c.result) << (c.path ? c.path : "(null)");
  }
  // The two roots hold separate trees, so a key made under one is not found under the other.
  EXPECT_EQ(OpenResult(HKEY_LOCAL_MACHINE, "Software\\Orrinvale\\Caser"), ERROR_FILE_NOT_FOUND);
  // Listing gives each key once, in the spelling it was created with; opening it later as "CASER"
  // did not rename it.
  EXPECT_EQ(Subkeys(HKEY_CURRENT_USER, "software\\orrinvale"),
            (std::vector<std::string>{"Caser", "\xC3\x84rger"}));

  // Value names ignore ASCII case too.
  ASSERT_EQ(SetText(HKEY_CURRENT_USER, "Software\\Orrinvale\\Caser", "Start Menu", "/m"),
            ERROR_SUCCESS);
  EXPECT_EQ(QueryText(HKEY_CURRENT_USER, "software\\orrinvale\\caser", "START MENU"), "/m");
}

// The limit applies to each component, not to the whole path: "A\" plus 255 letters is 257
// characters long and is accepted, while one more letter in the same component is refused.
TEST_F(RegistryCallsTest, NameLengthLimits) {
  const std::string longest(255, 'k');
  const std::string tooLong(256, 'k');
  HKEY h = nullptr;
  EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, ("A\\" + longest).c_str(), 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &h, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(h);
  EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, ("A\\" + tooLong).c_str(), 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &h, nullptr),
            ERROR_INVALID_PARAMETER);
  // Before the failed call h still held the value of the handle closed above, so NULL here shows
  // that a failed create clears it.
  EXPECT_EQ(h, nullptr);
  EXPECT_EQ(OpenResult(HKEY_CURRENT_USER, ("A\\" + longest).c_str()), ERROR_SUCCESS);
  EXPECT_EQ(OpenResult(HKEY_CURRENT_USER, ("A\\" + tooLong).c_str()), ERROR_INVALID_PARAMETER);
  // The refused name must not have left a key behind.
  EXPECT_EQ(Subkeys(HKEY_CURRENT_USER, "A"), std::vector<std::string>{longest});

  // Value names have a much higher limit than key names: 16383 characters are accepted and 16384
  // are refused.
  const std::string longestValue(16383, 'v');
  const std::string tooLongValue(16384, 'v');
  EXPECT_EQ(SetText(HKEY_CURRENT_USER, "A", longestValue.c_str(), "x"), ERROR_SUCCESS);
  EXPECT_EQ(QueryText(HKEY_CURRENT_USER, "A", longestValue.c_str()), "x");
  EXPECT_EQ(SetText(HKEY_CURRENT_USER, "A", tooLongValue.c_str(), "x"), ERROR_INVALID_PARAMETER);
}

// RegDeleteKeyA removes a key together with its values but never takes subkeys along, so a tree
// has to be deleted from the bottom up.
TEST_F(RegistryCallsTest, DeleteKeyRefusesKeysWithSubkeysAndTakesValuesAlong) {
  ASSERT_EQ(SetText(HKEY_CURRENT_USER, "Del\\Parent", "v", "parent's"), ERROR_SUCCESS);
  ASSERT_EQ(SetText(HKEY_CURRENT_USER, "Del\\Parent\\Child", "v", "child's"), ERROR_SUCCESS);

  // The order of the steps matters, since they all work on one tree. The parent is refused while
  // Child exists; once Child is gone the same call succeeds, although the parent still has a value
  // of its own.
  struct Step {
    const char* path;
    LONG result;
  } steps[] = {
      {"Del\\Parent", ERROR_ACCESS_DENIED},  // still has a child
      {"Del\\Parent\\Missing", ERROR_FILE_NOT_FOUND}, {"del\\parent\\CHILD", ERROR_SUCCESS},
      {"Del\\Parent\\Child", ERROR_FILE_NOT_FOUND},   {"Del\\Parent\\", ERROR_SUCCESS},
      {"Del\\Parent", ERROR_FILE_NOT_FOUND},
  };
  for (const Step& s : steps)
    EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, s.path), s.result) << s.path;
  // An empty list, not "<missing>": deleting the last subkey leaves "Del" itself in place.
  EXPECT_EQ(Subkeys(HKEY_CURRENT_USER, "Del"), std::vector<std::string>{});
  // A key made again under the old name starts without the old values.
  RegCloseKey(Create(HKEY_CURRENT_USER, "Del\\Parent"));
  EXPECT_EQ(QueryText(HKEY_CURRENT_USER, "Del\\Parent", "v"),
            "<error " + std::to_string(ERROR_FILE_NOT_FOUND) + ">");
  // The roots cannot be deleted.
  EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, ""), ERROR_ACCESS_DENIED);
}

// RegDeleteTreeA removes a key with everything below it, where RegDeleteKeyA would refuse. The
// sibling "Keep" is there to show that the deletion stays within the named branch.
TEST_F(RegistryCallsTest, DeleteTreeAndDeleteValue) {
  ASSERT_EQ(SetText(HKEY_CURRENT_USER, "Tree\\A\\B\\C", "deep", "1"), ERROR_SUCCESS);
  ASSERT_EQ(SetText(HKEY_CURRENT_USER, "Tree\\A", "top", "2"), ERROR_SUCCESS);
  ASSERT_EQ(SetText(HKEY_CURRENT_USER, "Tree\\Keep", "k", "3"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteTreeA(HKEY_CURRENT_USER, "tree\\a"), ERROR_SUCCESS);
  EXPECT_EQ(Subkeys(HKEY_CURRENT_USER, "Tree"), std::vector<std::string>{"Keep"});
  EXPECT_EQ(OpenResult(HKEY_CURRENT_USER, "Tree\\A\\B\\C"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegDeleteTreeA(HKEY_CURRENT_USER, "Tree\\A"), ERROR_FILE_NOT_FOUND);

  // Without a subkey (NULL or the empty text) the key itself stays, emptied.
  HKEY h = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Tree", 0, KEY_READ, &h), ERROR_SUCCESS);
  // NULL and the empty text must act alike. Each pass empties the key, so the child and the value
  // are made anew every time. The cast gives both list entries the same type, which the loop needs
  // to deduce one.
  for (const char* subKey : {static_cast<const char*>(nullptr), ""}) {
    const std::string label = subKey ? "\"\"" : "NULL";
    ASSERT_EQ(SetText(HKEY_CURRENT_USER, "Tree\\Child", "c", "4"), ERROR_SUCCESS) << label;
    Set(h, "own", REG_DWORD, std::string("\x01\x00\x00\x00", 4));
    EXPECT_EQ(RegDeleteTreeA(h, subKey), ERROR_SUCCESS) << label;
    std::vector<RegValueEntry> values;
    // Asked through the handle opened before the deletion, which must still name the emptied key.
    EXPECT_EQ(RegEnumValueEntries(h, &values), ERROR_SUCCESS) << label;
    EXPECT_TRUE(values.empty()) << label;
    EXPECT_EQ(Subkeys(HKEY_CURRENT_USER, "Tree"), std::vector<std::string>{}) << label;
    EXPECT_EQ(OpenResult(HKEY_CURRENT_USER, "Tree"), ERROR_SUCCESS) << label;
  }

  Set(h, "gone", REG_DWORD, std::string("\x01\x00\x00\x00", 4));
  EXPECT_EQ(RegDeleteValueA(h, "GONE"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteValueA(h, "gone"), ERROR_FILE_NOT_FOUND);
  // The empty name and NULL mean the same unnamed value: it is set under one, deleted under the
  // other, and then no longer found under the first.
  Set(h, "", REG_SZ, std::string("d\0", 2));
  EXPECT_EQ(RegDeleteValueA(h, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteValueA(h, ""), ERROR_FILE_NOT_FOUND);
  RegCloseKey(h);
}

// Two kinds of bad handle are tried: NULL, and one that was valid until it was closed. Both must
// give ERROR_INVALID_HANDLE from every call in the loop, including a second close.
TEST_F(RegistryCallsTest, HandlesThatNameNothingFailWithoutCrashing) {
  HKEY h = Create(HKEY_CURRENT_USER, "Handles");
  ASSERT_EQ(RegCloseKey(h), ERROR_SUCCESS);
  BYTE data[4] = {};
  DWORD size = 4;
  HKEY out = nullptr;
  for (HKEY bad : {static_cast<HKEY>(nullptr), h}) {
    EXPECT_EQ(RegCloseKey(bad), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegOpenKeyExA(bad, "x", 0, KEY_READ, &out), ERROR_INVALID_HANDLE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(RegQueryValueExA(bad, "x", nullptr, nullptr, data, &size), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegSetValueExA(bad, "x", 0, REG_BINARY, data, 4), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegDeleteKeyA(bad, "x"), ERROR_INVALID_HANDLE);
  }
  EXPECT_EQ(RegCloseKey(HKEY_LOCAL_MACHINE), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(HKEY_CURRENT_USER), ERROR_SUCCESS);
  // The roots still work after being "closed".
  EXPECT_EQ(OpenResult(HKEY_CURRENT_USER, "Handles"), ERROR_SUCCESS);
}

// An open handle belongs to the key itself and not to its path. Once another process deletes the
// key, calls that need it answer ERROR_KEY_DELETED, which differs from ERROR_INVALID_HANDLE
// because the handle is still open.
TEST_F(RegistryCallsTest, KeyDeletedByAnotherProcessWhileOpen) {
  HKEY h = Create(HKEY_LOCAL_MACHINE, "Software\\Orrinvale\\Tarnview\\TarnviewMutexA");
  Set(h, "HWND", REG_BINARY, std::string("\x01\x02\x03\x04", 4));
  // The delete runs in a child process, whose outcome comes back as text; an empty text means that
  // it worked.
  std::string report = RunInChild([] {
    LONG rc = RegDeleteKeyA(HKEY_LOCAL_MACHINE, "Software\\Orrinvale\\Tarnview\\TarnviewMutexA");
    return rc == ERROR_SUCCESS ? "" : "delete gave " + std::to_string(rc);
  });
  ASSERT_EQ(report, "");
  BYTE data[4] = {};
  DWORD size = 4;
  HKEY sub = nullptr;
  EXPECT_EQ(RegQueryValueExA(h, "HWND", nullptr, nullptr, data, &size), ERROR_KEY_DELETED);
  EXPECT_EQ(RegSetValueExA(h, "HWND", 0, REG_BINARY, data, 4), ERROR_KEY_DELETED);
  // Creating a subkey must fail as well, or it would bring the deleted parent back.
  EXPECT_EQ(RegCreateKeyExA(h, "Sub", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr),
            ERROR_KEY_DELETED);
  EXPECT_EQ(sub, nullptr);
  // A key made again under the same name is a different key: the old handle does not reach it.
  ASSERT_EQ(
      SetText(HKEY_LOCAL_MACHINE, "Software\\Orrinvale\\Tarnview\\TarnviewMutexB", "HWND", "new"),
      ERROR_SUCCESS);
  EXPECT_EQ(RegSetValueExA(h, "HWND", 0, REG_BINARY, data, 4), ERROR_KEY_DELETED);
  EXPECT_EQ(QueryText(HKEY_LOCAL_MACHINE, "Software\\Orrinvale\\Tarnview\\TarnviewMutexB", "HWND"),
            "new");
  // The handle outlives its key, so it still has to be closed, and closing it succeeds.
  EXPECT_EQ(RegCloseKey(h), ERROR_SUCCESS);
  // Nothing came back to life under the old name.
  EXPECT_EQ(OpenResult(HKEY_LOCAL_MACHINE, "Software\\Orrinvale\\Tarnview\\TarnviewMutexA"),
            ERROR_FILE_NOT_FOUND);
}

}  // namespace
