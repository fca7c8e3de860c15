// The gateway program: one run of the sequence, ended with its exit code.
#include "driver/run.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
  vorlix::SetProgramArguments(argc, argv);
  vorlix::RunGateway(argc, argv);
}
