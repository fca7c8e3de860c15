// The walk of the noticeboard tree: which boards carry echomail, and their
// short names from nb.id.
#include <memory>
#include <string>
#include <vector>

#include "areas/areas.h"
#include "base/limits.h"
#include "base/run_state.h"
#include "base/text.h"
#include "base/text_utils.h"
#include "config/config.h"
#include "nls/nls.h"
#include "platform/platform.h"
#include "report/output.h"

namespace vorlix {

namespace {

// Reads the SHORTNAME of an nb.id file into *shortName (left alone when the
// file names none). Returns the DOS error of the open; a read error after it
// ends the run (IoErrorStop).
int ReadNbId(const NlsState& nls, const std::string& path, std::string* shortName) {
  std::unique_ptr<TextReader> reader;
  const int error = OpenTextRead(path, &reader);
  if (DiagnosticsOn()) Diag("# " + path + ", err=" + NumberText(error));
  if (error != kDosOk) return error;
  std::string name = *shortName;
  std::string line;
  int readError = kDosOk;
  while (reader->ReadLine(&line, &readError)) {
    line = Cut(line, kTextMax);
    if (DiagnosticsOn()) Diag("#   [" + line + "]");
    const std::string c = RemoveSpaces(line);
    const size_t colon = c.find(':');
    if (colon == std::string::npos) continue;
    if (UpperText(nls, std::string_view(c).substr(0, colon)) == "SHORTNAME") {
      name = Cut(UpperText(nls, std::string_view(c).substr(colon + 1)), kTextMax);
    }
  }
  // A board taken for missing would send its echomail to the bad board, and
  // a root taken for missing would toss all of it as netmail.
  if (readError != kDosOk) IoErrorStop(readError);
  (void)reader->Close();  // everything was read: a close error changes nothing read
  *shortName = name;
  return kDosOk;
}

std::string LastComponent(const std::string& directory) {
  const size_t separator = directory.find_last_of("\\/");
  return separator == std::string::npos ? directory : directory.substr(separator + 1);
}

// The walk and its look-ahead spell a board's paths alike, or nothing is taken.
std::string NbIdPath(const std::string& directory) { return Cut(directory + "\\nb.id", kNbIdPathMax); }
std::string SubBoardsPattern(const std::string& directory) { return directory + "\\*.*"; }

// The sub-boards' nb.id files and listings are taken in turn: a tree of
// thousands of boards is read in the background while the walk goes on.
void ReadAheadSubBoards(const std::string& directory, const std::vector<FoundFile>& found) {
  std::vector<std::string> ids;
  std::vector<ListingRequest> listings;
  for (const FoundFile& f : found) {
    if (f.name == "." || f.name == "..") continue;
    const std::string board = directory + "\\" + f.name;
    ids.push_back(NbIdPath(board));
    listings.push_back(ListingRequest{SubBoardsPattern(board), 0, true});
  }
  Os().files().ReadAheadMore(std::move(ids));
  Os().files().ListAheadMore(std::move(listings));
}

void WalkBoard(AreaContext& ctx, const std::string& directory, const std::string& parentName, bool root) {
  std::string shortName = root ? std::string() : UpperText(ctx.nls, LastComponent(directory));
  if (ReadNbId(ctx.nls, NbIdPath(directory), &shortName) != kDosOk) {
    if (root) {
      ShowLine(MessageText(32));
      ctx.run.noticeboardsMissing = true;
    }
    return;
  }
  if (root) {
    Assign(ctx.areas.rootPrefix, shortName, kRootPrefixMax);
    shortName.clear();
  }
  const std::string boardName =
      Cut(parentName.empty() ? shortName : parentName + "." + shortName, kTextMax);
  if (!WantedBoard(ctx, boardName)) return;
  if (!(root && boardName.empty())) {
    // A cut path could name another board's directory: such a board (and
    // everything below it, whose paths are longer still) is left out.
    if (directory.size() > kAreaDirectoryMax) {
      ReportError("+++ Noticeboard path too long, board not used: " + directory);
      return;
    }
    ZaradArea(ctx, boardName, directory, ctx.config.defaultCodePage,
              Cut(ctx.config.mailExchangeAddress, kAreaBossMax));
  }
  std::vector<FoundFile> found;
  if (Os().files().FindDirectories(SubBoardsPattern(directory), 0, &found) != kDosOk) return;
  ReadAheadSubBoards(directory, found);
  for (const FoundFile& f : found) {
    if (f.name == "." || f.name == "..") continue;
    ZjistiStrom(ctx, directory + "\\" + f.name, boardName);
  }
}

}  // namespace

bool OnEchoPath(AreaContext& ctx, const std::string& s) {
  const std::string& e = ctx.config.echoPath;
  if (s.empty() || s == e) return true;
  if (s.size() > e.size()) return s.compare(0, e.size(), e) == 0 && s[e.size()] == '.';
  if (s.size() < e.size()) return e.compare(0, s.size(), s) == 0 && e[s.size()] == '.';
  return false;
}

bool WantedBoard(AreaContext& ctx, const std::string& boardName) {
  const std::string s1 = UpperText(ctx.nls, boardName);
  const std::string r = UpperText(ctx.nls, ctx.areas.rootPrefix);
  const std::string s2 = s1.empty() ? r : r + "." + s1;
  return OnEchoPath(ctx, s1) || OnEchoPath(ctx, s2);
}

void ZjistiStrom(AreaContext& ctx, const std::string& directory, const std::string& parentName) {
  Trace("ZjistiStrom ", directory);
  AreaTable& t = ctx.areas;
  ++t.treeLevel;
  const bool root = t.treeLevel == 255;
  WalkBoard(ctx, directory, parentName, root);
  --t.treeLevel;
}

}  // namespace vorlix
