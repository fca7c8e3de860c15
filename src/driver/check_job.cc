#include "driver/check_job.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "areas/areas.h"
#include "base/run_state.h"
#include "base/text_utils.h"
#include "config/config.h"
#include "config/pmail_env.h"
#include "driver/gateway.h"
#include "platform/platform.h"
#include "report/output.h"

namespace vorlix {

namespace {

struct Checker {
  const Gateway& g;
  std::string ini;  // the configuration file, as the lines name it

  int LineOf(const char* key) const {
    auto it = g.config.keyLines.find(key);
    return it == g.config.keyLines.end() ? 0 : it->second;
  }

  void Problem(int line, const std::string& text) const {
    ReportError("+++ " + ini + (line > 0 ? " line " + NumberText(line) : std::string()) + ": " + text);
  }

  // "" when the directory can be listed, else what is wrong with it.
  static std::string DirectoryProblem(const std::string& directory) {
    std::vector<FoundFile> found;
    DosError rc = Os().files().FindFiles(directory + "\\*.*", kAttrDirectory | kAttrHidden, &found);
    if (rc == kDosOk) return "";
    if (rc == kDosPathNotFound) return "does not exist";
    return "cannot be read (error " + NumberText(rc) + ")";
  }

  void Directory(const char* key, const std::string& configured) const {
    const int line = LineOf(key);
    if (line == 0 && configured.empty()) return;  // not configured: the working directory
    const std::string directory = WorkingDirectory(configured);
    const std::string problem = DirectoryProblem(directory);
    if (!problem.empty()) Problem(line, std::string(key) + " " + directory + " " + problem);
  }

  void ReadableFile(const char* key, const std::string& path) const {
    if (path.empty()) return;
    std::unique_ptr<TextReader> reader;
    DosError rc = OpenTextRead(path, &reader);
    if (rc != kDosOk) {
      Problem(LineOf(key), std::string(key) + " " + path + " cannot be read (error " + NumberText(rc) + ")");
      return;
    }
    (void)reader->Close();  // only looked at
  }

  // Netmail for a name nobody has goes to the SysOp's alias: the toss can
  // file it only where that user's new-mail directory is. Without
  // pmsystem.ini that is Pegasus Mail's DOS default, C:\pmail\USER.
  void SysOpMail() const {
    const GatewayConfig& c = g.config;
    // A query program is asked only for real mail; a template with the
    // bindery identifier (~B) needs the NetWare user.
    if (c.sysOpAlias.empty() || !g.pmEnv.newMailQueryProgram.empty()) return;
    const std::string& templateText = g.pmEnv.staticNewMailPath;
    if (templateText.find("~B") != std::string::npos || templateText.find("~b") != std::string::npos) return;
    std::string directory = ExpandNewMailPath(g.run, templateText, c.sysOpAlias, 0);
    while (directory.size() > 1 && (directory.back() == '\\' || directory.back() == '/')) directory.pop_back();
    const std::string problem = DirectoryProblem(directory);
    if (!problem.empty()) {
      Problem(LineOf("SysOp's alias"),
              "new-mail directory " + directory + " of SysOp's alias " + c.sysOpAlias + " " + problem);
    }
  }

  void Boards() const {
    const GatewayConfig& c = g.config;
    const int line = LineOf("NoticeBoards path for echos");
    if (line > 0 && g.run.noticeboardsMissing) {
      Problem(line, "NoticeBoards path for echos " + c.echoPath + ": no noticeboards found");
    }
    for (const auto& area : g.areas.list) {
      if (area->tag.empty()) continue;
      if (area->directory.empty()) {
        Problem(0, "area " + area->tag + " has no noticeboard: its messages go to the board for bad messages");
        continue;
      }
      const std::string problem = DirectoryProblem(area->directory);
      if (!problem.empty()) Problem(0, "noticeboard " + area->directory + " of area " + area->tag + " " + problem);
    }
  }

  // The resource file of a code page, or its ".rsc" stand-in, as the
  // translation tables look for them.
  bool ResourceThere(const std::string& name, uint16_t codePage) const {
    for (const std::string& extension : {"." + NumberText(codePage), std::string(".rsc")}) {
      std::unique_ptr<ByteFile> file;
      if (Os().files().Open(g.run.programDirectory + name + extension, OpenMode::kRead, &file) == kDosOk) {
        (void)file->Close();  // only looked at
        return true;
      }
    }
    return false;
  }

  void TranslationTables() const {
    const GatewayConfig& c = g.config;
    std::set<uint16_t> codePages = {c.defaultCodePage};
    for (const auto& area : g.areas.list) {
      if (!area->tag.empty()) codePages.insert(area->codePage);
    }
    for (uint16_t codePage : codePages) {
      for (const char* name : {"pm-char", "pm-lmtt"}) {
        if (ResourceThere(name, codePage)) continue;
        Problem(codePage == c.defaultCodePage ? LineOf("Default echos CodePage") : 0,
                "translation table " + std::string(name) + "." + NumberText(codePage) + " missing in " +
                    g.run.programDirectory);
      }
    }
  }
};

}  // namespace

void ProvedCHECK(const Gateway& g) {
  Trace("ProvedCHECK");
  const GatewayConfig& c = g.config;
  Checker check{g, g.run.programDirectory + "vorlix.ini"};
  for (const ConfigProblem& p : c.problems) check.Problem(p.line, p.text);
  check.Directory("Inbound Directory", c.inboundDirectory);
  check.Directory("Outbound Directory", c.outboundDirectory);
  check.ReadableFile("Alias file", c.aliasFile);
  check.ReadableFile("Areas file", c.areasFile);
  check.SysOpMail();
  check.Boards();
  check.TranslationTables();
  const int problems = RunErrorCount();
  const std::string summary =
      "Check of " + check.ini + ": " +
      (problems == 0 ? std::string("no problems") : NumberText(problems) + (problems == 1 ? " problem" : " problems"));
  WriteOutputLine(summary);
  if (LogOpen()) WriteLogLine(summary);
}

}  // namespace vorlix
