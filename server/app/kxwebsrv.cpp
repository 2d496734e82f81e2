// kxwebsrv: the Kexora web server executable.
#include "server/Startup.h"

int main(int argc, char** argv) {
  return kx::RunKxWebServer(argc, argv);
}
