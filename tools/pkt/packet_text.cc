#include "pkt/packet_text.h"

namespace vorlix::pkt {

namespace {

constexpr uint16_t kReplacement = 0xFFFD;

// The value of a kludge line "^ANAME: value" among the body's lines.
std::string KludgeValue(const std::vector<std::string>& body, std::string_view name) {
  for (const std::string& line : body) {
    std::string_view l = line;
    if (l.size() <= name.size() + 1 || l[0] != '\x01' || l.substr(1, name.size()) != name) continue;
    l.remove_prefix(name.size() + 1);
    while (!l.empty() && l.front() == ' ') l.remove_prefix(1);
    return std::string(l);
  }
  return "";
}

void AppendEscaped(std::string& out, uint32_t u) {
  static const char kHex[] = "0123456789abcdef";
  switch (u) {
    case '"': out += "\\\""; return;
    case '\\': out += "\\\\"; return;
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\t': out += "\\t"; return;
    default: break;
  }
  if (u >= 32 && u < 127) {
    out += static_cast<char>(u);
    return;
  }
  auto unit = [&](uint32_t v) {
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(v >> shift) & 0xF];
  };
  if (u > 0xFFFF) {  // a pair of surrogates
    u -= 0x10000;
    unit(0xD800 + (u >> 10));
    unit(0xDC00 + (u & 0x3FF));
    return;
  }
  unit(u);
}

}  // namespace

bool KnownCodePage(uint16_t codePage) { return CodePageCharacters(codePage)[0] != 0; }

MessageSet SetOfMessage(uint16_t forced, const std::vector<std::string>& body, uint16_t country) {
  MessageSet set;
  const uint16_t fallback = forced != 0 ? forced : country;
  set.declared = DeclaredCharset(KludgeValue(body, "CHRS:"), KludgeValue(body, "CODEPAGE:"), fallback);
  set.codePage = fallback;
  if (forced == 0) {
    switch (set.declared.kind) {
      case TextCharset::kCodePage:
        set.codePage = set.declared.codePage;
        break;
      case TextCharset::kMimeCharset:
        set.convert = true;
        set.chars = CharsetCharacters(set.declared.charset);
        break;
      case TextCharset::kUtf8:
        set.convert = set.utf8 = true;
        break;
      case TextCharset::kUndeclared:
        break;
    }
  }
  if (!KnownCodePage(set.codePage)) set.codePage = 437;  // the console's own stand-in, too
  if (!set.convert) set.chars = CodePageCharacters(set.codePage);
  return set;
}

namespace {

// The character at `i` in the message's set (a stand-in for one it cannot
// name); moves `i` past it.
uint32_t NextCharacter(const MessageSet& set, std::string_view bytes, size_t& i) {
  uint32_t u = static_cast<unsigned char>(bytes[i]);
  if (set.utf8) {
    Utf8Char c = DecodeUtf8(bytes, i);
    i += c.length;
    return c.valid ? c.code : kReplacement;
  }
  ++i;
  if (u >= 128) u = set.chars[u - 128] != 0 ? set.chars[u - 128] : kReplacement;
  return u;
}

}  // namespace

std::string ShownBytes(const MessageSet& set, std::string_view bytes) {
  if (!set.convert) return std::string(bytes);
  const ByteSetCharacters shown = CodePageCharacters(set.codePage);
  std::string out;
  out.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size();) {
    const uint32_t u = NextCharacter(set, bytes, i);
    if (u < 128) {
      out += static_cast<char>(u);
      continue;
    }
    uint8_t b = ByteOfCharacter(shown, u);
    out += b != 0 ? static_cast<char>(b) : '?';
  }
  return out;
}

std::string JsonString(const MessageSet& set, std::string_view bytes) {
  std::string out = "\"";
  for (size_t i = 0; i < bytes.size();) {
    const uint32_t u = NextCharacter(set, bytes, i);
    AppendEscaped(out, u);
  }
  return out + "\"";
}

std::string JsonText(std::string_view text) {
  MessageSet set;
  set.chars = CodePageCharacters(437);
  return JsonString(set, text);
}

}  // namespace vorlix::pkt
