// The gateway program: one run of the sequence, ended with its exit code.
#include "driver/run.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
  vorlix::SetProgramArguments(argc, argv);
  // The run's records live in this frame, which every end of the run leaves
  // only through the process's exit.
  vorlix::Gateway gateway;
  vorlix::RunGateway(gateway, argc, argv);
}
