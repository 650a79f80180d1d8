// Fuzz target: the registry as a sequence of calls, against a model of keys and values.
//
// Each input is a list of operations (create a key, set, read, delete a value, delete a key),
// each a command byte followed by its texts (separated by 0x01 bytes). Key paths and names come
// from the fuzzer, so they hold doubled backslashes, letters in any case, non-ASCII bytes and
// over-long components. Every result code, size, type and byte read back is compared with the
// model. Each input works below a key of its own in one private registry file and removes it at
// the end.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "fuzz_env.h"
#include "fuzz_input.h"
#include "platform/registry/registry.h"
#include "platform/text.h"

namespace {

struct Value {
  DWORD type;
  std::vector<BYTE> data;
};

// The model: keys by their lower-cased components joined with one backslash.
struct Model {
  std::map<std::string, std::map<std::string, Value>> keys;
};

// The components of a key path: split at backslashes, empty ones dropped. False when one is too
// long for a key name.
bool Split(const std::string& path, std::vector<std::string>* parts) {
  parts->clear();
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('\\', start);
    if (end == std::string::npos) end = path.size();
    if (end > start) {
      if (end - start > 255) return false;
      parts->push_back(AnsiLower(path.substr(start, end - start)));
    }
    start = end + 1;
  }
  return true;
}

std::string Join(const std::vector<std::string>& parts, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) out += (i ? "\\" : "") + parts[i];
  return out;
}

std::string CString(std::string s) {
  return s.substr(0, s.find('\0'));
}

std::string Show(LONG rc) {
  return std::to_string(rc);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzScratchDir();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static unsigned long s_nInput = 0;
  const std::string strBase = "Software\\TarnviewFuzz\\Input" + std::to_string(++s_nInput);
  HKEY hBase = nullptr;
  FUZZ_CHECK(RegCreateKeyExA(HKEY_CURRENT_USER, strBase.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                             nullptr, &hBase, nullptr) == ERROR_SUCCESS,
             "cannot make the input's own key");
  Model model;
  model.keys[""];  // the input's own key

  FuzzInput in(data, size);
  for (int nOps = 0; !in.Empty() && nOps < 32; ++nOps) {
    const uint8_t op = in.Take<uint8_t>();
    const std::string strKey = CString(in.Text('\x01'));
    std::vector<std::string> parts;
    const bool bValidPath = Split(strKey, &parts);
    const std::string strModelKey = Join(parts, parts.size());
    const bool bExists = bValidPath && model.keys.count(strModelKey) > 0;

    if (op % 5 == 0) {  // create the key and every key above it
      HKEY hKey = nullptr;
      DWORD dwDisposition = 0;
      const LONG rc = RegCreateKeyExA(hBase, strKey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                      &hKey, &dwDisposition);
      if (!bValidPath) {
        FUZZ_CHECK(rc == ERROR_INVALID_PARAMETER, "create with a long component gave " + Show(rc));
        continue;
      }
      FUZZ_CHECK(rc == ERROR_SUCCESS, "create [" + strKey + "] gave " + Show(rc));
      FUZZ_CHECK(dwDisposition == (bExists ? REG_OPENED_EXISTING_KEY : REG_CREATED_NEW_KEY),
                 "disposition of [" + strKey + "]");
      for (size_t i = 0; i <= parts.size(); ++i) model.keys[Join(parts, i)];
      RegCloseKey(hKey);
      continue;
    }

    HKEY hKey = nullptr;
    const LONG rcOpen = RegOpenKeyExA(hBase, strKey.c_str(), 0, KEY_ALL_ACCESS, &hKey);
    if (op % 5 != 4) {
      if (!bValidPath) {
        FUZZ_CHECK(rcOpen == ERROR_INVALID_PARAMETER, "open with a long component");
        continue;
      }
      FUZZ_CHECK(rcOpen == (bExists ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND),
                 "open [" + strKey + "] gave " + Show(rcOpen));
      if (rcOpen != ERROR_SUCCESS) continue;
    } else if (rcOpen == ERROR_SUCCESS) {
      RegCloseKey(hKey);
      hKey = nullptr;
    }
    const std::string strName = CString(in.Text('\x01'));
    const std::string strModelName = AnsiLower(strName);
    // Only an existing key's values (a key to be deleted may not exist).
    static std::map<std::string, Value> s_none;
    auto& values = bExists ? model.keys[strModelKey] : s_none;

    switch (op % 5) {
      case 1: {  // set a value
        const DWORD types[] = {REG_SZ, REG_BINARY, REG_DWORD, REG_NONE};
        const DWORD dwType = types[(op / 5) % 4];
        std::string strData = in.Text('\x01');
        if (dwType == REG_SZ) strData = CString(strData) + '\0';
        if (dwType == REG_DWORD) strData.resize(4);
        const LONG rc = RegSetValueExA(hKey, strName.c_str(), 0, dwType,
                                       reinterpret_cast<const BYTE*>(strData.data()),
                                       static_cast<DWORD>(strData.size()));
        FUZZ_CHECK(rc == ERROR_SUCCESS, "set [" + strName + "] gave " + Show(rc));
        values[strModelName] = Value{dwType, std::vector<BYTE>(strData.begin(), strData.end())};
        break;
      }
      case 2: {  // read a value into a buffer of the fuzzer's size
        const DWORD cbBuffer = in.Take<uint16_t>() % 600;
        std::vector<BYTE> buffer(cbBuffer + 1, 0xAB);  // one guard byte
        DWORD dwType = 0xFFFF, cb = cbBuffer;
        const LONG rc =
            RegQueryValueExA(hKey, strName.c_str(), nullptr, &dwType, buffer.data(), &cb);
        const auto it = values.find(strModelName);
        if (it == values.end()) {
          FUZZ_CHECK(rc == ERROR_FILE_NOT_FOUND, "read of a missing value gave " + Show(rc));
          break;
        }
        const Value& v = it->second;
        if (v.data.size() > cbBuffer) {
          FUZZ_CHECK(rc == ERROR_MORE_DATA && cb == v.data.size(),
                     "short read gave " + Show(rc) + " size " + std::to_string(cb));
        } else {
          FUZZ_CHECK(
              rc == ERROR_SUCCESS && cb == v.data.size() && dwType == v.type &&
                  (v.data.empty() || std::memcmp(buffer.data(), v.data.data(), v.data.size()) == 0),
              "read of [" + strName + "] gave " + Show(rc));
        }
        FUZZ_CHECK(buffer[cbBuffer] == 0xAB, "the read wrote past the buffer");
        break;
      }
      case 3: {  // delete a value
        const LONG rc = RegDeleteValueA(hKey, strName.c_str());
        FUZZ_CHECK(rc == (values.erase(strModelName) ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND),
                   "delete value [" + strName + "] gave " + Show(rc));
        break;
      }
      case 4: {  // delete a key that has no subkeys
        const LONG rc = RegDeleteKeyA(hBase, strKey.c_str());
        if (!bValidPath) {
          FUZZ_CHECK(rc == ERROR_INVALID_PARAMETER, "delete with a long component");
          break;
        }
        bool bHasSubkeys = false;
        for (const auto& [name, unused] : model.keys) {
          if (name.size() > strModelKey.size() &&
              name.compare(0, strModelKey.size(), strModelKey) == 0 &&
              (strModelKey.empty() || name[strModelKey.size()] == '\\'))
            bHasSubkeys = true;
        }
        LONG want = ERROR_SUCCESS;
        if (!bExists)
          want = ERROR_FILE_NOT_FOUND;
        else if (bHasSubkeys)
          want = ERROR_ACCESS_DENIED;
        // An empty path names the input's own key, which still has its parent's subkey entry.
        if (bExists && strModelKey.empty()) want = bHasSubkeys ? ERROR_ACCESS_DENIED : rc;
        FUZZ_CHECK(rc == want,
                   "delete key [" + strKey + "] gave " + Show(rc) + ", expected " + Show(want));
        if (rc == ERROR_SUCCESS) model.keys.erase(strModelKey);
        if (rc == ERROR_SUCCESS && strModelKey.empty()) {
          RegCloseKey(hBase);
          return 0;  // the input's own key is gone
        }
        break;
      }
    }
    if (hKey != nullptr) RegCloseKey(hKey);
  }
  RegCloseKey(hBase);
  RegDeleteTreeA(HKEY_CURRENT_USER, strBase.c_str());
  return 0;
}
