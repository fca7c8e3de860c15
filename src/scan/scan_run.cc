// The SCAN job (new noticeboard messages of the echo areas into one packet)
// and the NETMAIL job (the message file Pegasus Mail hands over).
#include <algorithm>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "areas/areas.h"
#include "base/run_state.h"
#include "config/config.h"
#include "durable/staged_files.h"
#include "nls/translate.h"
#include "packet/packet_writer.h"
#include "platform/platform.h"
#include "report/output.h"
#include "report/run_summary.h"
#include "scan/outgoing.h"
#include "scan/scan_commit.h"
#include "scan/scan.h"

namespace vorlix {

namespace {

char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  }
  return true;
}

// A packet opened for files that all turned out not to be sent (they came
// from this gateway, or could not be read) would go out empty every night.
void DiscardPacket(ScanContext& c) {
  const std::string path = c.packet.temporaryPath;
  DropPacket(c.packet);
  int rc = Os().files().Remove(path);
  if (rc != kDosOk) ShowOpenError(rc, path);
}

// A noticeboard listed before its turn, so that the files of the next boards
// are read while this one's are converted: most boards hold few new messages.
// Only its new messages are kept, their names in one block: a board may hold
// thousands.
struct ListedBoard {
  struct Waiting {
    uint32_t nameAt = 0;  // in `names`
    uint32_t nameSize = 0;
    uint32_t dosDateTime = 0;
    uint32_t listedBits = 0;
    uint8_t attributes = 0;
  };
  size_t area = 0;        // index in c.areas.list
  std::string directory;  // with its "\"
  int listed = kDosOk;    // the listing's error
  std::vector<Waiting> waiting;  // the files with the archive attribute
  std::string names;
  size_t readAhead = 0;   // of `waiting`, handed to the read-ahead

  std::string NameOf(const Waiting& file) const { return names.substr(file.nameAt, file.nameSize); }
};

// New messages listed ahead of the one being converted, at least.
constexpr size_t kMessagesListedAhead = 64;
// The read-ahead is handed the paths of the next messages a window at a time,
// not a whole board at once, topped up when less than half of it is left.
constexpr size_t kMessagesReadAhead = 256;

// The search of an area's noticeboard; "" for an area known only from AREA
// lines, which has no noticeboard to look in. Every name of the board is
// listed, hidden ones too: the same listing gives the message files and the
// temporary files a killed run left there, so a board is listed once a run.
std::string BoardPattern(const AreaEntry& entry) {
  return entry.tag.empty() || entry.directory.empty() ? std::string() : entry.directory + "\\*.*";
}
constexpr uint8_t kBoardListingMask = kAttrHidden;

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// What a search for "*.cnb" lists: a message file of the board, not hidden.
bool IsMessageFile(const FoundFile& file) {
  static constexpr char kExtension[] = ".cnb";
  const size_t n = sizeof kExtension - 1;
  if ((file.attributes & (kAttrHidden | kAttrDirectory)) != 0 || file.name.size() < n) return false;
  for (size_t i = 0; i < n; ++i) {
    if (AsciiLower(file.name[file.name.size() - n + i]) != kExtension[i]) return false;
  }
  return true;
}

// The temporary files a killed run left on a board go. The packet this scan
// writes has such a name too: it stays, should the board be the outbound
// directory.
// True when any was found.
bool RemoveBoardLeftovers(const ScanContext& c, const std::string& directory, const std::vector<FoundFile>& listed) {
  const std::string& packet = c.packet.temporaryPath;
  const size_t cut = packet.find_last_of("\\/:");
  const std::string packetName = cut == std::string::npos ? packet : packet.substr(cut + 1);
  std::vector<FoundFile> leftovers;
  for (const FoundFile& file : listed) {
    if (IsTemporaryName(file.name) && !SameName(file.name, packetName)) leftovers.push_back(file);
  }
  if (leftovers.empty()) return false;
  RemoveListedLeftovers(directory, leftovers);
  return true;
}

void ListBoardsAhead(ScanContext& c, size_t from);

// Lists the next board from area *next on and hands its new messages to the
// read-ahead; false when no board is left.
bool ListNextBoard(ScanContext& c, size_t* next, std::deque<ListedBoard>* boards) {
  const auto& areas = c.areas.list;
  while (*next < areas.size()) {
    const size_t area = (*next)++;
    const std::string pattern = BoardPattern(*areas[area]);
    if (pattern.empty()) continue;
    ListedBoard board;
    board.area = area;
    board.directory = areas[area]->directory + "\\";
    std::vector<FoundFile> listed;
    board.listed = Os().files().FindFiles(pattern, kBoardListingMask, &listed);
    // Removing them dropped what was listed ahead.
    if (board.listed == kDosOk && c.durable.scanRemovesBoardLeftovers &&
        RemoveBoardLeftovers(c, areas[area]->directory, listed) && *next < areas.size()) {
      ListBoardsAhead(c, *next);
    }
    size_t count = 0;
    size_t nameBytes = 0;
    for (const FoundFile& file : listed) {
      if (IsMessageFile(file) && (file.attributes & kAttrArchive) != 0) {
        ++count;
        nameBytes += file.name.size();
      }
    }
    board.waiting.reserve(count);
    board.names.reserve(nameBytes);
    for (const FoundFile& file : listed) {
      if (!IsMessageFile(file) || (file.attributes & kAttrArchive) == 0) continue;
      board.waiting.push_back({static_cast<uint32_t>(board.names.size()), static_cast<uint32_t>(file.name.size()),
                               file.dosDateTime, file.listedBits, file.attributes});
      board.names += file.name;
    }
    boards->push_back(std::move(board));
    return true;
  }
  return false;
}

// The boards from area `from` on are listed in the background, in the order
// ListNextBoard asks for them.
void ListBoardsAhead(ScanContext& c, size_t from) {
  const auto& areas = c.areas.list;
  std::vector<ListingRequest> listings;
  for (size_t area = from; area < areas.size(); ++area) {
    std::string pattern = BoardPattern(*areas[area]);
    if (!pattern.empty()) listings.push_back(ListingRequest{std::move(pattern), kBoardListingMask, false});
  }
  Os().files().ListAhead(std::move(listings));
}

// Hands the read-ahead the paths of the next new messages, in the order they
// are converted, while fewer than half a window of them wait: those of the
// board being converted first, then of the boards listed after it.
void TopUpReadAhead(ListedBoard& current, std::deque<ListedBoard>& boards, size_t* waitingAhead) {
  if (*waitingAhead >= kMessagesReadAhead / 2) return;
  std::vector<std::string> paths;
  auto take = [&](ListedBoard& board) {
    while (board.readAhead < board.waiting.size() && *waitingAhead < kMessagesReadAhead) {
      paths.push_back(board.directory + board.NameOf(board.waiting[board.readAhead++]));
      ++*waitingAhead;
    }
    return board.readAhead == board.waiting.size();
  };
  if (take(current)) {
    for (ListedBoard& board : boards) {
      if (!take(board)) break;
    }
  }
  if (!paths.empty()) Os().files().ReadAheadMore(std::move(paths));
}

// The modification time of the netmail file; 0 when it cannot be found.
uint32_t FileDateTime(const std::string& path, const std::string& name) {
  std::vector<FoundFile> found;
  if (Os().files().FindFiles(path, kAttrHidden | kAttrSystem, &found) != kDosOk || found.empty()) return 0;
  for (const FoundFile& f : found) {
    if (SameName(f.name, name)) return f.dosDateTime;
  }
  return found.front().dosDateTime;
}

}  // namespace

void ProvedSCAN(ScanContext& c) {
  Trace("ProvedSCAN");
  if (c.run.noticeboardsMissing) {
    const std::string line = MessageText(30) + "SCAN";
    ShowError(line);
    if (LogOpen()) WriteLogLine(line);
    return;
  }
  RemoveLeftoverPackets(c.config, c.durable);
  bool packetOpen = false;
  // A night's scan may send a hundred thousand files: each is kept as its
  // directory's index and short name, not as a whole path.
  SentFiles sent;
  std::vector<uint32_t> sentDirectory(c.areas.list.size(), UINT32_MAX);  // area -> index in sent.directories
  MessageTally sentPerArea;
  // The kernel opens and reads the next messages while one is converted.
  Os().files().ReadAhead({});
  std::deque<ListedBoard> boards;
  size_t nextArea = 0;
  size_t listedAhead = 0;  // new messages of the boards after the current one
  ListBoardsAhead(c, 0);
  size_t waitingAhead = 0;  // paths handed to the read-ahead, not yet converted
  ListNextBoard(c, &nextArea, &boards);
  while (!boards.empty()) {
    ListedBoard board = std::move(boards.front());
    boards.pop_front();
    listedAhead -= std::min(listedAhead, board.waiting.size());
    while (listedAhead < kMessagesListedAhead && ListNextBoard(c, &nextArea, &boards)) {
      listedAhead += boards.back().waiting.size();
    }
    const size_t area = board.area;
    const auto& entry = c.areas.list[area];
    const std::string& directory = board.directory;
    NactiSNMPtable(c.translation, entry->codePage);
    Diag("# AREA:" + entry->tag);
    if (board.listed != kDosOk) Diag("# " + directory + "*.cnb  err=" + NumberText(board.listed));
    for (size_t i = 0; i < board.waiting.size(); ++i) {
      const ListedBoard::Waiting& file = board.waiting[i];
      TopUpReadAhead(board, boards, &waitingAhead);
      if (i < board.readAhead) --waitingAhead;  // this one is taken now
      const std::string name = board.NameOf(file);
      if (DiagnosticsOn()) Diag("# " + directory + name);
      if (!packetOpen) {
        if (!GenerujPacketHeader(c.packet, c.config, c.durable, c.config.mailExchangeAddress)) {
          Os().files().ReadAhead({});
          Os().files().ListAhead({});
          return;
        }
        packetOpen = true;
        // Creating the packet dropped what was listed ahead.
        ListBoardsAhead(c, nextArea);
      }
      const uint32_t serialBlocks = c.serials.blocksTaken;
      const bool converted = ZpracujZpravu(c, directory, name, entry->tag, file.dosDateTime) > 0;
      // Writing the serial counter dropped what was listed ahead.
      if (c.serials.blocksTaken != serialBlocks && nextArea < c.areas.list.size()) ListBoardsAhead(c, nextArea);
      if (converted) {
        if (sentDirectory[area] == UINT32_MAX) {
          sentDirectory[area] = static_cast<uint32_t>(sent.directories.size());
          sent.directories.push_back(directory);
        }
        sent.Add({sentDirectory[area], name, file.listedBits, file.attributes});
        ++sentPerArea.perArea[entry->tag];
      }
    }
  }
  Os().files().ReadAhead({});
  Os().files().ListAhead({});
  if (!packetOpen) return;
  if (sent.empty()) {
    DiscardPacket(c);
  } else if (CommitScanPacket(c, sent)) {
    ShowSummary(ScanSummaryLines(sentPerArea, 1));
  }
}

void ProvedNETMAIL(ScanContext& c) {
  const std::string& path = c.run.options.netmailFile;
  if (path.empty()) return;
  Diag("# NetMail=" + path);
  // A packet without the message would go out, empty, every time.
  std::unique_ptr<ByteFile> probe;
  if (int rc = Os().files().Open(path, OpenMode::kRead, &probe); rc != kDosOk) {
    ReportError("+++ Netmail file " + path + " cannot be read (error " + NumberText(rc) + "): no packet written");
    return;
  }
  (void)probe->Close();  // only whether it opens counts
  if (c.config.outboundStyle == OutboundStyle::kBso && !FinishWaitingPacket(c, kNetmailRecordName)) {
    ReportError("+++ Netmail file " + path + " is not sent while an earlier packet waits for its flow file");
    return;
  }
  if (!GenerujPacketHeader(c.packet, c.config, c.durable, c.config.mailExchangeAddress)) return;
  NactiSNMPtable(c.translation, c.config.defaultCodePage);
  size_t cut = path.find_last_of("\\/:");
  std::string directory = cut == std::string::npos ? "" : path.substr(0, cut + 1);
  std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
  ZpracujZpravu(c, directory, name, "", FileDateTime(path, name));
  // The netmail file itself stays as it is.
  if (c.config.outboundStyle == OutboundStyle::kBso) {
    CommitScanPacket(c, SentFiles{}, kNetmailRecordName);
  } else {
    ClosePacket(c.packet);
  }
}

}  // namespace vorlix
