#include "users/address_conversion.h"

#include "base/limits.h"
#include "base/run_state.h"
#include "base/text.h"
#include "base/text_utils.h"
#include "config/aliases.h"
#include "config/config.h"
#include "netware/netware.h"
#include "nls/nls.h"
#include "report/output.h"

namespace vorlix {

namespace {

constexpr size_t kNone = std::string::npos;

// Splits a From value into its address part and its name part.
void SplitFrom(const std::string& s, std::string* address, std::string* name) {
  size_t quote = s.find('"');
  size_t open = s.find('(');
  size_t close = s.find(')');
  size_t less = s.find('<');
  size_t greater = s.find('>');
  if (quote != kNone) {
    size_t second = s.find('"', quote + 1);
    if (second != kNone) {
      *name = s.substr(quote + 1, second - quote - 1);
      *address = s.substr(0, quote) + s.substr(second + 1);
    } else {
      // A lone quote: the name follows it, the address precedes it.
      *name = s.substr(quote + 1);
      *address = s.substr(0, quote);
    }
  } else if (open != kNone && close != kNone) {
    if (open < close) {
      *name = s.substr(open + 1, close - open - 1);
      *address = s.substr(0, open) + s.substr(close + 1);
    } else {
      name->clear();
      *address = s;
    }
  } else if (less != kNone && greater != kNone) {
    if (less < greater) {
      *address = s.substr(less + 1, greater - less - 1);
      *name = s.substr(0, less) + s.substr(greater + 1);
    } else {
      address->clear();
      *name = s;
    }
  } else {
    *address = s;
    name->clear();
  }
}

}  // namespace

std::string UserName2DlouheJmeno(const UserDirectory& users, const std::string& userName) {
  Trace("UserName2DlouheJmeno ");
  for (const AliasEntry& alias : users.aliases) {
    if (alias.userName == userName) return alias.fullName;
  }
  if (users.run.netWarePresent) return UserFullName(userName);
  return "";
}

std::string PrevedAdresuFrom(const UserDirectory& users, const std::string& fromValue) {
  Trace("PrevedAdresuFrom ", fromValue);
  std::string a, n;
  SplitFrom(Cut(fromValue, kTextMax), &a, &n);
  a = Trim(a);
  n = Trim(n);
  if (!a.empty() && a.front() == '<') a.erase(0, 1);
  if (!a.empty() && a.back() == '>') a.pop_back();
  a = UpperText(users.nls, a);
  if (size_t at = a.find('@'); at != kNone) a.resize(at);
  if (size_t slash = a.find('/'); slash != kNone) a.erase(0, slash + 1);
  if (!n.empty() && (n.front() == '(' || n.front() == '"')) n.erase(0, 1);
  if (!n.empty() && (n.back() == ')' || n.back() == '"')) n.pop_back();
  std::string full = UserName2DlouheJmeno(users, a);
  if (!full.empty()) return full;
  if (!n.empty()) return n;
  return a;
}

std::string PrevedAdresuTo(const NlsState& nls, const GatewayConfig& config, const std::string& element,
                           std::string* destination) {
  Trace("PrevedAdresuTo ", element);
  size_t at = element.find('@');
  *destination = at == kNone ? std::string() : element.substr(at + 1);
  std::string name = Cut(element.substr(0, at), kFidoNameMax);
  if (size_t slash = name.find('/'); slash != kNone) {
    if (UpperText(nls, name.substr(0, slash)) == config.gatewayName) name.erase(0, slash + 1);
  }
  if (!name.empty() && name.front() == '"') {
    name.erase(0, 1);
    if (size_t quote = name.find('"'); quote != kNone) name.resize(quote);
  } else if (size_t dot = name.find('.'); dot != kNone) {
    name[dot] = ' ';
  }
  return name;
}

}  // namespace vorlix
