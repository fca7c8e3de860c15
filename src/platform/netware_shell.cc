// The simulated NetWare shell: reads a bindery file and answers the shell's
// requests in the published byte formats (lengths little-endian, numbers
// big-endian, texts with a length byte), so that the program's own request
// building and reply reading are what runs. Bindery names are kept in upper
// case and compared without regard to ASCII case, as a file server does.
#include "platform/netware_shell.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <set>
#include <string_view>

#include "base/limits.h"

namespace vorlix::host {

namespace {

// ---------------------------------------------------------------- bindery file

std::string AsciiUpper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// Fields separated by spaces or tabs; a double-quoted part may hold spaces;
// "#" at the start of a field begins a comment.
bool SplitFields(const std::string& line, std::vector<std::string>* fields, std::string* error) {
  size_t i = 0;
  const size_t n = line.size();
  while (true) {
    while (i < n && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i >= n || line[i] == '#') return true;
    std::string field;
    bool quoted = false;
    for (; i < n; ++i) {
      const char c = line[i];
      if (c == '"') {
        quoted = !quoted;
      } else if (!quoted && (c == ' ' || c == '\t')) {
        break;
      } else {
        field.push_back(c);
      }
    }
    if (quoted) {
      *error = "unterminated quoted field";
      return false;
    }
    fields->push_back(field);
  }
}

bool ParseDecimal(const std::string& text, unsigned long limit, unsigned long* value) {
  if (text.empty() || text.size() > 6) return false;
  unsigned long v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<unsigned long>(c - '0');
  }
  if (v > limit) return false;
  *value = v;
  return true;
}

// 1 to 8 hexadecimal digits; 0 and FFFFFFFF are not object identifiers.
bool ParseObjectId(const std::string& text, uint32_t* id) {
  if (text.empty() || text.size() > 8) return false;
  uint32_t v = 0;
  for (char c : text) {
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      return false;
    }
    v = v << 4 | static_cast<uint32_t>(digit);
  }
  if (v == 0 || v == 0xFFFFFFFFu) return false;
  *id = v;
  return true;
}

bool CheckName(const std::string& name, const char* what, std::string* error) {
  if (name.empty() || name.size() > kBinderyNameMax) {
    *error = std::string(what) + " must have 1 to " + std::to_string(kBinderyNameMax) + " characters";
    return false;
  }
  return true;
}

struct PendingLogin {
  uint8_t connection;
  std::string name;
  int line;
};

// One record; false with *error set.
bool ParseRecord(const std::vector<std::string>& f, int lineNumber, NetWareShell* shell,
                 std::set<std::string>* seen, std::vector<PendingLogin>* logins, bool* connectionsGiven,
                 std::string* error) {
  const std::string& kind = f[0];
  auto fieldCount = [&](size_t low, size_t high) {
    if (f.size() >= low && f.size() <= high) return true;
    *error = "\"" + kind + "\" takes " + std::to_string(low - 1) +
             (low == high ? "" : " to " + std::to_string(high - 1)) + " fields";
    return false;
  };
  static const std::set<std::string> kSingle = {"server", "version", "connections", "me", "broadcasts"};
  if (kSingle.count(kind) != 0 && !seen->insert(kind).second) {
    *error = "\"" + kind + "\" given twice";
    return false;
  }
  unsigned long a = 0;
  unsigned long b = 0;
  if (kind == "server") {
    if (!fieldCount(2, 2) || !CheckName(f[1], "server name", error)) return false;
    shell->serverName = AsciiUpper(f[1]);
  } else if (kind == "version") {
    if (!fieldCount(2, 2)) return false;
    if (!ParseDecimal(f[1], 255, &a)) {
      *error = "version must be a number from 0 to 255";
      return false;
    }
    shell->version = static_cast<uint8_t>(a);
  } else if (kind == "connections") {
    if (!fieldCount(3, 3)) return false;
    if (!ParseDecimal(f[1], 65535, &a) || !ParseDecimal(f[2], 65535, &b)) {
      *error = "connection counts must be numbers from 0 to 65535";
      return false;
    }
    shell->maxConnections = static_cast<uint16_t>(a);
    shell->peakConnections = static_cast<uint16_t>(b);
    *connectionsGiven = true;
  } else if (kind == "me") {
    if (!fieldCount(2, 2)) return false;
    if (!ParseDecimal(f[1], 255, &a)) {
      *error = "connection number must be from 0 to 255";
      return false;
    }
    shell->me = static_cast<uint8_t>(a);
  } else if (kind == "group" || kind == "user") {
    const bool user = kind == "user";
    if (!(user ? fieldCount(3, 5) : fieldCount(3, 3))) return false;
    NetWareShell::BinderyObject object;
    if (!ParseObjectId(f[1], &object.id)) {
      *error = "identifier must be 1 to 8 hexadecimal digits, not 0 or FFFFFFFF";
      return false;
    }
    if (!CheckName(f[2], "object name", error)) return false;
    object.type = user ? kBinderyUser : kBinderyGroup;
    object.name = AsciiUpper(f[2]);
    if (f.size() > 3 && !f[3].empty()) {
      if (f[3].size() > kPropertySegmentSize) {
        *error = "IDENTIFICATION longer than " + std::to_string(kPropertySegmentSize) + " bytes";
        return false;
      }
      object.hasIdentification = true;
      object.identification = f[3];
    }
    if (f.size() > 4) {
      size_t start = 0;
      while (start <= f[4].size()) {
        size_t comma = f[4].find(',', start);
        if (comma == std::string::npos) comma = f[4].size();
        const std::string group = f[4].substr(start, comma - start);
        if (!group.empty()) {
          if (!CheckName(group, "group name", error)) return false;
          object.groups.push_back(AsciiUpper(group));
        }
        start = comma + 1;
      }
    }
    for (const NetWareShell::BinderyObject& other : shell->objects) {
      if (other.id == object.id) {
        *error = "identifier " + f[1] + " given twice";
        return false;
      }
      if (other.type == object.type && other.name == object.name) {
        *error = kind + " " + object.name + " given twice";
        return false;
      }
    }
    shell->objects.push_back(object);
  } else if (kind == "login") {
    if (!fieldCount(3, 3)) return false;
    if (!ParseDecimal(f[1], 255, &a) || a == 0) {
      *error = "connection number must be from 1 to 255";
      return false;
    }
    for (const PendingLogin& other : *logins) {
      if (other.connection == a) {
        *error = "connection " + f[1] + " logged in twice";
        return false;
      }
    }
    logins->push_back({static_cast<uint8_t>(a), AsciiUpper(f[2]), lineNumber});
  } else if (kind == "broadcasts") {
    if (!fieldCount(2, 2)) return false;
    shell->broadcastsPath = f[1];
  } else {
    *error = "unknown record \"" + kind + "\"";
    return false;
  }
  return true;
}

void StampLoginTime(NetWareShell* shell) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
#ifdef _WIN32
  if (localtime_s(&local, &now) != 0) return;
#else
  if (localtime_r(&now, &local) == nullptr) return;
#endif
  const int fields[7] = {local.tm_year % 100, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                         local.tm_min,        local.tm_sec,     local.tm_wday};
  for (int i = 0; i < 7; ++i) shell->loginTime[i] = static_cast<uint8_t>(fields[i]);
}

// ---------------------------------------------------------------- requests

// Fields of a request, read within the length its first word announces.
class RequestReader {
 public:
  explicit RequestReader(const uint8_t* request) : request_(request) {
    const size_t length = request[0] | static_cast<size_t>(request[1]) << 8;
    end_ = std::min(kNetWareRequestSize, 2 + length);
  }
  bool ok() const { return ok_; }
  size_t end() const { return end_; }
  uint8_t Byte() {
    if (pos_ >= end_) {
      ok_ = false;
      return 0;
    }
    return request_[pos_++];
  }
  uint16_t Word() {
    const uint16_t high = Byte();
    return static_cast<uint16_t>(high << 8 | Byte());
  }
  uint32_t Long() {
    const uint32_t high = Word();
    return high << 16 | Word();
  }
  std::string Text() {
    const size_t length = Byte();
    if (!ok_ || pos_ + length > end_) {
      ok_ = false;
      return std::string();
    }
    std::string text(reinterpret_cast<const char*>(request_ + pos_), length);
    pos_ += length;
    return text;
  }

 private:
  const uint8_t* request_;
  size_t pos_ = 2;
  size_t end_ = 2;
  bool ok_ = true;
};

// The fields of a reply, big-endian, in the order they are added.
struct ReplyBuilder {
  std::vector<uint8_t> bytes;
  void Byte(uint8_t v) { bytes.push_back(v); }
  void Word(uint16_t v) {
    Byte(static_cast<uint8_t>(v >> 8));
    Byte(static_cast<uint8_t>(v));
  }
  void Long(uint32_t v) {
    Word(static_cast<uint16_t>(v >> 16));
    Word(static_cast<uint16_t>(v));
  }
  // A fixed-width field, NUL-padded.
  void Field(const std::string& text, size_t width) {
    for (size_t i = 0; i < width; ++i) Byte(i < text.size() ? static_cast<uint8_t>(text[i]) : 0);
  }
  void Zeros(size_t n) { bytes.insert(bytes.end(), n, 0); }
};

// Copies the reply behind the room word, never past the room it offers.
uint8_t Answer(const ReplyBuilder& built, uint8_t* reply) {
  const size_t room = reply[0] | static_cast<size_t>(reply[1]) << 8;
  if (built.bytes.size() > std::min(room, kNetWareReplySize - 2)) return kNwFailure;
  std::copy(built.bytes.begin(), built.bytes.end(), reply + 2);
  return 0;
}

// "*" and "?" wildcards; backtracks only to the last "*", so no pattern is slow.
bool Matches(std::string_view pattern, std::string_view name) {
  size_t p = 0;
  size_t n = 0;
  size_t star = std::string_view::npos;
  size_t resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool TypeMatches(uint16_t wanted, uint16_t type) { return wanted == 0xFFFF || wanted == type; }

const NetWareShell::BinderyObject* FindObject(const NetWareShell& shell, uint16_t type,
                                              const std::string& name) {
  const std::string upper = AsciiUpper(name);
  for (const NetWareShell::BinderyObject& object : shell.objects) {
    if (TypeMatches(type, object.type) && object.name == upper) return &object;
  }
  return nullptr;
}

const NetWareShell::BinderyObject* LoggedIn(const NetWareShell& shell, uint8_t connection) {
  const auto it = shell.logins.find(connection);
  return it == shell.logins.end() ? nullptr : &shell.objects[it->second];
}

uint8_t FileServerInformation(const NetWareShell& shell, uint8_t* reply) {
  ReplyBuilder r;
  r.Field(shell.serverName, 48);
  r.Byte(shell.version);
  r.Byte(shell.version == 4 ? 10 : 11);  // sub-version
  r.Word(shell.maxConnections);
  r.Word(static_cast<uint16_t>(shell.logins.size()));  // connections in use
  r.Word(64);                                           // maximum volumes
  r.Byte(0);                                            // revision
  r.Byte(2);                                            // SFT level
  r.Byte(1);                                            // TTS level
  r.Word(shell.peakConnections);
  r.Zeros(7 + 60);  // service versions, restrictions, bridge support, reserved
  return Answer(r, reply);
}

uint8_t ConnectionInformation(const NetWareShell& shell, RequestReader& in, uint8_t* reply) {
  const uint8_t connection = in.Byte();
  if (!in.ok()) return kNwFailure;
  if (connection == 0 || connection > shell.maxConnections) return kNwBadConnection;
  ReplyBuilder r;
  const NetWareShell::BinderyObject* object = LoggedIn(shell, connection);
  if (object == nullptr) {
    r.Zeros(62);
  } else {
    r.Long(object->id);
    r.Word(object->type);
    r.Field(object->name, 48);
    for (uint8_t b : shell.loginTime) r.Byte(b);
    r.Byte(0);
  }
  return Answer(r, reply);
}

uint8_t ScanBinderyObject(const NetWareShell& shell, RequestReader& in, uint8_t* reply) {
  const uint32_t lastId = in.Long();
  const uint16_t type = in.Word();
  const std::string pattern = AsciiUpper(in.Text());
  if (!in.ok()) return kNwFailure;
  size_t start = 0;
  if (lastId != 0xFFFFFFFFu) {
    while (start < shell.objects.size() && shell.objects[start].id != lastId) ++start;
    if (start == shell.objects.size()) return kNwNoSuchObject;
    ++start;
  }
  for (size_t i = start; i < shell.objects.size(); ++i) {
    const NetWareShell::BinderyObject& object = shell.objects[i];
    if (!TypeMatches(type, object.type) || !Matches(pattern, object.name)) continue;
    ReplyBuilder r;
    r.Long(object.id);
    r.Word(object.type);
    r.Field(object.name, 48);
    r.Byte(0);     // static object
    r.Byte(0x31);  // read: logged in, write: object's supervisor
    r.Byte(0xFF);  // has properties
    return Answer(r, reply);
  }
  return kNwNoSuchObject;
}

// The identifiers of a set property: the groups a user is in or a group's members.
bool SetMembers(const NetWareShell& shell, const NetWareShell::BinderyObject& object,
                const std::string& property, std::vector<const NetWareShell::BinderyObject*>* members) {
  if (object.type == kBinderyUser && property == "GROUPS_I'M_IN") {
    for (const std::string& group : object.groups) {
      if (const NetWareShell::BinderyObject* g = FindObject(shell, kBinderyGroup, group)) members->push_back(g);
    }
    return true;
  }
  if (object.type == kBinderyGroup && property == "GROUP_MEMBERS") {
    for (const NetWareShell::BinderyObject& user : shell.objects) {
      for (const std::string& group : user.groups) {
        if (user.type == kBinderyUser && group == object.name) members->push_back(&user);
      }
    }
    return true;
  }
  return false;
}

uint8_t ReadPropertyValue(const NetWareShell& shell, RequestReader& in, uint8_t* reply) {
  const uint16_t type = in.Word();
  const std::string name = in.Text();
  const uint8_t segment = in.Byte();
  const std::string property = AsciiUpper(in.Text());
  if (!in.ok()) return kNwFailure;
  const NetWareShell::BinderyObject* object = FindObject(shell, type, name);
  if (object == nullptr) return kNwNoSuchObject;
  ReplyBuilder r;
  if (property == "IDENTIFICATION") {
    if (!object->hasIdentification) return kNwNoSuchProperty;
    if (segment != 1) return kNwNoSuchSegment;
    r.Field(object->identification, kPropertySegmentSize);
    r.Byte(0);  // no more segments
    r.Byte(0);  // static item property
    return Answer(r, reply);
  }
  std::vector<const NetWareShell::BinderyObject*> members;
  if (!SetMembers(shell, *object, property, &members)) return kNwNoSuchProperty;
  constexpr size_t kPerSegment = kPropertySegmentSize / 4;
  const size_t first = (segment == 0 ? 0 : segment - 1u) * kPerSegment;
  if (segment == 0 || (segment > 1 && first >= members.size())) return kNwNoSuchSegment;
  for (size_t i = first; i < first + kPerSegment; ++i) r.Long(i < members.size() ? members[i]->id : 0);
  r.Byte(first + kPerSegment < members.size() ? 0xFF : 0);
  r.Byte(0x02);  // static set property
  return Answer(r, reply);
}

uint8_t IsBinderyObjectInSet(const NetWareShell& shell, RequestReader& in) {
  const uint16_t type = in.Word();
  const std::string name = in.Text();
  const std::string property = AsciiUpper(in.Text());
  const uint16_t memberType = in.Word();
  const std::string member = AsciiUpper(in.Text());
  if (!in.ok()) return kNwFailure;
  const NetWareShell::BinderyObject* object = FindObject(shell, type, name);
  if (object == nullptr) return kNwNoSuchObject;
  // Membership is by name: a group a user names need not be defined itself.
  if (object->type == kBinderyUser && property == "GROUPS_I'M_IN") {
    if (!TypeMatches(memberType, kBinderyGroup)) return kNwNotMember;
    for (const std::string& group : object->groups) {
      if (group == member) return 0;
    }
    return kNwNotMember;
  }
  std::vector<const NetWareShell::BinderyObject*> members;
  if (!SetMembers(shell, *object, property, &members)) return kNwNoSuchProperty;
  for (const NetWareShell::BinderyObject* m : members) {
    if (TypeMatches(memberType, m->type) && m->name == member) return 0;
  }
  return kNwNotMember;
}

// Appends "connection TAB message LF" to the broadcasts file; false when it
// cannot be written.
bool Deliver(const NetWareShell& shell, uint8_t connection, const std::string& message) {
  if (shell.broadcastsPath.empty()) return true;
  if (shell.files == nullptr) return false;
  std::unique_ptr<ByteFile> file;
  DosError rc = shell.files->Open(shell.broadcastsPath, OpenMode::kAppend, &file);
  if (rc == kDosFileNotFound) rc = shell.files->Open(shell.broadcastsPath, OpenMode::kCreate, &file);
  if (rc != kDosOk) return false;
  // One record a line: a line break inside the message (a packet's subject
  // may carry one) would make a record of its own.
  std::string text = message;
  for (char& c : text) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  const std::string line = std::to_string(connection) + "\t" + text + "\n";
  const DosError written = file->Write(line.data(), line.size());
  const DosError closed = file->Close();
  return written == kDosOk && closed == kDosOk;
}

uint8_t SendBroadcastMessage(const NetWareShell& shell, RequestReader& in, uint8_t* reply) {
  const uint8_t count = in.Byte();
  std::vector<uint8_t> connections;
  for (uint8_t i = 0; i < count && in.ok(); ++i) connections.push_back(in.Byte());
  const std::string message = in.Text();
  if (!in.ok()) return kNwFailure;
  ReplyBuilder r;
  r.Byte(count);
  for (uint8_t connection : connections) {
    if (LoggedIn(shell, connection) == nullptr) {
      r.Byte(kNwBadConnection);
    } else {
      r.Byte(Deliver(shell, connection, message) ? 0 : kNwNoSuchObject);
    }
  }
  return Answer(r, reply);
}

}  // namespace

bool ParseBindery(const std::string& text, NetWareShell* shell, std::string* error, int* line) {
  std::set<std::string> seen;
  std::vector<PendingLogin> logins;
  bool connectionsGiven = false;
  size_t start = 0;
  *line = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string record = text.substr(start, end - start);
    if (!record.empty() && record.back() == '\r') record.pop_back();
    start = end + 1;
    ++*line;
    std::vector<std::string> fields;
    if (!SplitFields(record, &fields, error)) return false;
    if (fields.empty()) continue;
    if (!ParseRecord(fields, *line, shell, &seen, &logins, &connectionsGiven, error)) return false;
  }
  unsigned highest = shell->me;
  for (const PendingLogin& login : logins) {
    size_t index = 0;
    while (index < shell->objects.size() && shell->objects[index].name != login.name) ++index;
    if (index == shell->objects.size()) {
      *line = login.line;
      *error = "login of unknown object " + login.name;
      return false;
    }
    shell->logins[login.connection] = index;
    highest = std::max<unsigned>(highest, login.connection);
  }
  if (!connectionsGiven) shell->peakConnections = static_cast<uint16_t>(highest);
  StampLoginTime(shell);
  return true;
}

NetWareShell* LoadNetWareShell(const std::string& path, std::string* error) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    *error = "+++ Bindery file " + path + " cannot be opened: " + std::strerror(errno);
    return nullptr;
  }
  std::string text;
  char chunk[4096];
  size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) text.append(chunk, got);
  const bool readError = std::ferror(file) != 0;
  std::fclose(file);
  if (readError) {
    *error = "+++ Bindery file " + path + " cannot be read";
    return nullptr;
  }
  auto shell = std::make_unique<NetWareShell>();
  shell->file = path;
  std::string reason;
  int line = 0;
  if (!ParseBindery(text, shell.get(), &reason, &line)) {
    *error = "+++ Bindery file " + path + ", line " + std::to_string(line) + ": " + reason;
    return nullptr;
  }
  return shell.release();
}

uint8_t NetWareShellCall(NetWareShell* shell, uint8_t function, const uint8_t* request, uint8_t* reply) {
  if (shell == nullptr) return 0;
  shell->lastFunction = function;
  shell->lastRequest.clear();
  if (function == 0xDC) return shell->me;
  RequestReader in(request);
  shell->lastRequest.assign(request, request + in.end());
  if (function != 0xE3 && function != 0xE1) return kNwFailure;
  const uint8_t subfunction = in.Byte();
  if (!in.ok()) return kNwFailure;
  if (function == 0xE1) return subfunction == 0x00 ? SendBroadcastMessage(*shell, in, reply) : kNwFailure;
  switch (subfunction) {
    case 0x11:
      return FileServerInformation(*shell, reply);
    case 0x16:
      return ConnectionInformation(*shell, in, reply);
    case 0x37:
      return ScanBinderyObject(*shell, in, reply);
    case 0x3D:
      return ReadPropertyValue(*shell, in, reply);
    case 0x43:
      return IsBinderyObjectInSet(*shell, in);
    default:
      return kNwFailure;
  }
}

}  // namespace vorlix::host
