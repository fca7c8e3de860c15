// The records of a toss for a test: fresh with each fixture.
#pragma once

#include <string>

#include "areas/areas.h"
#include "base/run_state.h"
#include "config/aliases.h"
#include "config/config.h"
#include "config/pmail_env.h"
#include "durable/staged_files.h"
#include "nls/nls.h"
#include "nls/translate.h"
#include "platform/platform_fake.h"
#include "report/output.h"
#include "toss/durable_files.h"
#include "toss/filing.h"
#include "toss/incoming.h"
#include "toss/toss_context.h"
#include "users/recipient.h"
#include "users/user_directory.h"

namespace vorlix::testing {

struct TossData {
  RunState run;
  NlsState nls;
  GatewayConfig config;
  PmEnvironment pmEnv;
  AliasList aliases;
  AreaTable areas;
  RecipientState recipient;
  TranslationState translation;
  TossState toss;
  FilingState filing;
  DurableState durable;
};

struct TossRecords : TossData {
  TossContext context{run,  config, areas,  UserDirectory{run, config, pmEnv, aliases, nls}, recipient, translation,
                      toss, filing, durable};
  // Every record afresh: a table of cases starts each case so.
  void Renew() { static_cast<TossData&>(*this) = TossData{}; }
  // A toss on `fake` as the gateway starts one: fresh output, the resource
  // files beside the program, a stop that finishes the pending files.
  void StartRunOn(FakePlatform& fake) {
    ResetOutput();
    SetConsoleForm(ConsoleFormOf(nls));
    FinishOnStop([this] { FinishPendingMessages(context); });
    run.programDirectory = std::string(VORLIX_BINARY_DIR) + "/";
    translation.resourceDirectory = run.programDirectory;
    fake.CopyFromDisk(VORLIX_BINARY_DIR, "pm-*");
    run.noticeboardsMissing = false;
  }
};

}  // namespace vorlix::testing
