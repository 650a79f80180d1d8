// How tarnview-reg writes values as text and reads them from its arguments.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/registry/registry.h"

// REG_SZ: the text before its first zero; REG_DWORD of 4 bytes: decimal; anything else: the
// bytes in hex separated by blanks ("01 00 00 00").
std::string FormatValue(DWORD type, const std::vector<BYTE>& data);
// "REG_SZ", "REG_DWORD", "REG_BINARY", "REG_NONE", or the number in hex ("0x7").
std::string FormatType(DWORD type);

// The type named by REG_SZ, REG_DWORD or REG_BINARY (any letter case).
std::optional<DWORD> ParseType(const std::string& name);
// The bytes to store: REG_SZ the text and its zero; REG_DWORD a decimal or 0x-hex number that
// fits 32 bits, little-endian; REG_BINARY hex digit pairs, blanks allowed between bytes.
std::optional<std::vector<BYTE>> ParseData(DWORD type, const std::string& text);
